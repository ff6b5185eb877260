#!/usr/bin/env node
// A short account of the failed tests in a CTest log, for the last lines of a CI run (often all that is
// kept of it): each failed test, its failing cases with the first line of their error, and what the page
// showed when a page test failed. Usage: failed-tests.mjs LastTest.log [most lines, 16 by default]
import fs from 'node:fs';

const [logPath, most = '16'] = process.argv.slice(2);
const log = fs.readFileSync(logPath, 'utf8');
const lines = [];

// CTest writes each test as "N/M Testing: NAME" ... "<end of output>" ... "Test Passed." or "Test Failed.".
for (const section of log.split(/^(?=\d+\/\d+ Testing: )/m)) {
  const name = section.match(/^\d+\/\d+ Testing: (.*)$/m)?.[1];
  if (!name || !/^Test (Failed|Passed)\./m.test(section) || /^Test Passed\./m.test(section)) continue;
  lines.push(`${name}:`);
  const output = section.split('<end of output>')[0].split('\n');
  output.forEach((line, index) => {
    const failed = line.match(/^\s*not ok \d+ - (.*)$/);
    if (failed) {
      const block = output.slice(index + 1, index + 40);
      const end = block.findIndex((l) => /^\s*\.\.\.$/.test(l));
      const details = block.slice(0, end < 0 ? block.length : end);
      if (details.some((l) => /failureType: 'cancelledByParent'/.test(l))) return;
      const error = details.findIndex((l) => /^\s*error:/.test(l));
      let reason = error < 0 ? '' : details[error].replace(/^\s*error:\s*(\|-)?\s*/, '');
      if (!reason && error >= 0) reason = (details[error + 1] || '').trim();
      lines.push(`  not ok ${failed[1].slice(0, 100)}: ${reason.replace(/^'|'$/g, '').slice(0, 160)}`);
      return;
    }
    if (/^(failed test "|\S+ https?:\/\/\S+: \{"notices")/.test(line.trim())) lines.push(`    ${line.trim().slice(0, 200)}`);
    else if (/^(terminate called|.*Segmentation fault|.*Assertion .* failed)/.test(line)) lines.push(`    ${line.trim().slice(0, 200)}`);
  });
}
const limit = Number(most);
if (lines.length > limit) lines.splice(limit - 1, lines.length, `  ... ${lines.length - limit + 1} more lines in ${logPath}`);
if (lines.length) console.log(['== what failed:', ...lines].join('\n'));
