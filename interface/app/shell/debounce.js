// Trailing-edge debounce: only the last call of a burst runs, `ms` after that call, with that
// call's arguments and receiver.
import { scaledMs } from './time-scale.js';

export function debounce(fn, ms) {
  let timer = null;
  return function debounced(...args) {
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      fn.apply(this, args);
    }, scaledMs(ms));
  };
}
