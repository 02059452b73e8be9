// Stylesheet rules for highlight marks, installed once by initAnnotations. Inside a PDF text
// layer the mark's text must stay transparent (the page image shows the glyphs) and its tint is
// multiplied onto the page beneath; in the text viewer a bare mark gets a gold tint that a
// highlight's inline style overrides.

export const MARK_RULES_ID = 'tavro-annotation-rules';

export const MARK_RULES = `
.pdf-text-layer mark.tavro-hl {
  color: transparent !important;
  mix-blend-mode: multiply;
  user-select: text;
}
#txt-viewer mark {
  background: rgba(184,134,11,0.3);
  border-radius: 2px;
  color: inherit;
}
#sel-toolbar.visible {
  display: flex;
  align-items: center;
  gap: 2px;
  padding: 4px;
  background: var(--ink);
  border-radius: 8px;
  box-shadow: 0 4px 14px rgba(0,0,0,0.25);
}
#sel-toolbar .sel-btn {
  display: inline-flex;
  align-items: center;
  gap: 5px;
  padding: 4px 8px;
  font-size: 12px;
  color: var(--paper);
  background: transparent;
  border: 0;
  border-radius: 5px;
  cursor: pointer;
}
#sel-toolbar .sel-btn:hover {
  background: rgba(255,255,255,0.12);
}
#sel-toolbar .sel-dot {
  width: 10px;
  height: 10px;
  border-radius: 50%;
}
`;

/** Adds the rules to the page once; their text is fixed, never built from data. */
export function installMarkRules(doc = globalThis.document) {
  if (!doc?.head || doc.getElementById(MARK_RULES_ID)) return;
  const style = doc.createElement('style');
  style.id = MARK_RULES_ID;
  style.textContent = MARK_RULES;
  doc.head.appendChild(style);
}
