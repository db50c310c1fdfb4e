// The case list of a desktop window suite: cases run one after another, each line printed as it
// ends, and the results written as JUnit XML under the suite's name. Ends the process.
import fs from 'node:fs';

const esc = (s) =>
  String(s).replace(/[<>&"]/g, (c) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;' })[c]);

export function windowCases(suite) {
  const cases = [];
  const test = (name, fn) => cases.push({ name, fn });
  async function runCases(resultsXml) {
    let failed = 0;
    const xml = [];
    for (const c of cases) {
      const start = Date.now();
      let error = null;
      try {
        await c.fn();
      } catch (err) {
        error = err;
        failed++;
      }
      const secs = ((Date.now() - start) / 1000).toFixed(1);
      console.log(
        `${error ? 'FAIL' : 'ok  '} ${c.name} (${secs} s)${error ? `\n     ${error.message}` : ''}`,
      );
      xml.push(
        `<testcase classname="${suite}" name="${esc(c.name)}" time="${secs}">${error ? `<failure message="${esc(error.message)}"/>` : ''}</testcase>`,
      );
    }
    fs.writeFileSync(
      resultsXml,
      `<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="${suite}" tests="${cases.length}" failures="${failed}">${xml.join('')}</testsuite>\n`,
    );
    process.exit(failed ? 1 : 0);
  }
  return { test, runCases };
}
