// What the calibration page tests share: the open calculator dialog and its closing by the header's cross.
export const calibrationModal = (app) => app.page.locator('.shunt-cal-modal');

// Resolves once the dialog and its backdrop are gone.
export async function closeCalibrationModal(app) {
  await calibrationModal(app).locator('.modal-header .close').click();
  await calibrationModal(app).waitFor({ state: 'detached' });
  await app.page.locator('.modal-backdrop').waitFor({ state: 'detached' });
}

// Runs `open`, which shows a calculator dialog, and resolves once the dialog has been shown whole: at the end of
// its fade-in the dialog takes the focus, and text typed into one of its fields before then can go nowhere.
export async function calibrationShown(app, open) {
  const before = await app.page.evaluate(() => {
    if (window.__calShown === undefined) {
      window.__calShown = 0;
      jQuery(document).on('shown.bs.modal', '.shunt-cal-modal', () => { window.__calShown += 1; });
    }
    return window.__calShown;
  });
  await open();
  await app.page.waitForFunction((count) => window.__calShown > count, before);
}
