// A Word document's conversions, off the page's thread: mammoth reads the package and gives its
// raw text or its HTML, neither of which needs a DOM. One message asks for one conversion:
//   { id, kind: 'text' | 'html', bytes: ArrayBuffer } -> { id, value } or { id, error }
import mammoth from 'mammoth';

self.onmessage = async ({ data }) => {
  const { id, kind, bytes } = data ?? {};
  try {
    const convert = kind === 'html' ? mammoth.convertToHtml : mammoth.extractRawText;
    const result = await convert({ arrayBuffer: bytes });
    self.postMessage({ id, value: String(result?.value ?? '') });
  } catch (err) {
    self.postMessage({ id, error: String(err?.message ?? err) });
  }
};
