// Makes the one-file page: index.html with page.js and the show (built with
// the WebAssembly inside, -sSINGLE_FILE) written into it, so that the file
// works on its own, opened from disk or from any static host.
//   node single-file.mjs INDEX_HTML PAGE_JS SHOW_JS OUT_HTML
import fs from "node:fs";

const [indexFile, pageFile, showFile, outFile] = process.argv.slice(2);
if (!outFile) {
  console.error("usage: node single-file.mjs INDEX_HTML PAGE_JS SHOW_JS OUT_HTML");
  process.exit(2);
}
let html = fs.readFileSync(indexFile, "utf8");
function inline(src, file) {
  const tag = `<script src="${src}"></script>`;
  if (html.split(tag).length !== 2) throw new Error(`${indexFile} has no single ${tag}`);
  // "</script" inside the code would end the element early
  const code = fs.readFileSync(file, "utf8").replace(/<\/(script)/gi, "<\\/$1");
  html = html.replace(tag, () => `<script>\n${code}\n</script>`);
}
inline("page.js", pageFile);
inline("quavers.js", showFile);
fs.writeFileSync(outFile + ".part", html);
fs.renameSync(outFile + ".part", outFile);
