// Hands the analysis engine to the shell: the word count uses its tokenizer, and the panel's re-run
// button analyses the open book.
import { provide } from '../shell/providers.js';
import { state } from '../shell/state.js';
import { runNLP } from './run.js';
import { tokenize } from './tokenize.js';

export function initAnalysis() {
  provide('tokenize', tokenize);
  // A run publishes only while the book it started on is still the one open.
  provide('runNLP', () => runNLP(state));
}
