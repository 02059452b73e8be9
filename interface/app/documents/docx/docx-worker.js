// A Word document's conversions, off the page's thread: mammoth reads the package and gives its
// raw text or its HTML, neither of which needs a DOM. One message asks for one conversion:
//   { id, kind: 'text' | 'html', bytes: ArrayBuffer } -> { id, value } or { id, error }

// mammoth is loaded with the first message: its feature checks at load time look for a page.
let loading = null;
const loadMammoth = () => (loading ??= import('mammoth').then((module) => module.default ?? module));

/** The answer to one conversion message (`converter` stands in for mammoth). */
export async function answerConversion({ id, kind, bytes } = {}, converter = null) {
  try {
    converter ??= await loadMammoth();
    const convert = kind === 'html' ? converter.convertToHtml : converter.extractRawText;
    const result = await convert({ arrayBuffer: bytes });
    return { id, value: String(result?.value ?? '') };
  } catch (err) {
    return { id, error: String(err?.message ?? err) };
  }
}

// Only inside a worker: importing the module elsewhere (a test) listens to nothing.
if (typeof WorkerGlobalScope !== 'undefined' && globalThis instanceof WorkerGlobalScope) {
  globalThis.onmessage = async ({ data }) => globalThis.postMessage(await answerConversion(data ?? {}));
}
