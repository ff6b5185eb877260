// Runs the test files named on the command line one after another in this process, each as a suite of its own,
// so that they share one program (sharedApp) instead of starting one each: `node tests/e2e/support/group.mjs
// FILE...`. Each file still runs alone with `node --test FILE`.
import { describe, before, beforeEach, after } from 'node:test';
import { resolve, relative } from 'node:path';
import { pathToFileURL } from 'node:url';
import { keepSharedApp, endSharedApp, renewSharedApp } from './app.mjs';
import { forgetFileDeclarations } from './pageErrors.mjs';

keepSharedApp();
beforeEach(renewSharedApp);
after(endSharedApp);
for (const file of process.argv.slice(2)) {
  // A suite whose body imports the file: the file's tests and hooks belong to that suite.
  describe(relative(process.cwd(), resolve(file)), async () => {
    before(forgetFileDeclarations);
    await import(pathToFileURL(resolve(file)).href);
  });
}
