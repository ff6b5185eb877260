// What the calibration page tests share: the open calculator dialog and its closing by the header's cross.
export const calibrationModal = (app) => app.page.locator('.shunt-cal-modal');

// Resolves once the dialog and its backdrop are gone.
export async function closeCalibrationModal(app) {
  await calibrationModal(app).locator('.modal-header .close').click();
  await calibrationModal(app).waitFor({ state: 'detached' });
  await app.page.locator('.modal-backdrop').waitFor({ state: 'detached' });
}
