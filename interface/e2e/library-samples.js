// A dozen of the sample books, one or more of every kind, with the file names the library tests
// save them under.
export const LIBRARY_SAMPLES = [
  ['pdf/pypdf-pdflatex-outline.pdf', 'outline.pdf'],
  ['pdf/ocrmypdf-c02-22.pdf', 'battle-report.pdf'],
  ['epub/epubjs-alice-epub3-nav-illustrated.epub', 'alice.epub'],
  ['epub/pride-and-prejudice-pg1342-epub2-ncx.epub', 'pride-and-prejudice.epub'],
  ['epub/idpf-childrens-literature.epub', 'childrens-literature.epub'],
  ['txt/moby-dick-pg2701.txt', 'moby-dick.txt'],
  ['txt/middlemarch-pg145.txt', 'middlemarch.txt'],
  ['docx/mammoth-tables.docx', 'tables.docx'],
  ['fb2/pandoc-writer-nested-sections-notes.fb2', 'nested-sections.fb2'],
  ['md/pandoc-testsuite.md', 'testsuite.md'],
  ['html/pride-and-prejudice-pg1342-h.htm', 'love-and-marriage.htm'],
  ['mobi/libmobi-sample-cp1252-mobi6-palmdoc.mobi', 'sample.mobi'],
];
