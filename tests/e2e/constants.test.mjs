// The page reads the constants document as it will at start-up: the windowLoad reply through its own
// XDR reader, then JSON, and looks numbers up by name and names and labels up by number.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { limits, within } from './support/program.mjs';
import { sharedApp } from './support/app.mjs';

let program;

before(async () => (program = await sharedApp()));

after(() => program.finish());

test('the page reads the constants document and looks enumerations and models up both ways',
  { timeout: limits.test }, async () => {
    // The page's scripts are still loading when the program shows it.
    await program.page.waitForFunction(() => typeof XdrDecode === 'function', null, { timeout: limits.start });
    const seen = await within(program.page.evaluate(async () => {
      // A model number as its "BBBB-OOOO" text.
      const modelText = (number) => `${Math.floor(number / 10000)}-${String(number % 10000).padStart(4, '0')}`;
      const load = async () => {
        const reply = await fetch('/Quennix/windowLoad?version=1', { method: 'POST' });
        return { status: reply.status, text: new XdrDecode(await reply.arrayBuffer()).readString() };
      };
      const first = await load();
      const second = await load();
      const { VEXA, VEXA_LABELS, QN } = JSON.parse(first.text);
      const wireless = VEXA.WirelessTypes;
      const labels = VEXA_LABELS.WirelessTypes;
      const nodes = VEXA.WirelessModels.NodeModel;
      const gyx = VEXA.GyxModels;
      return {
        statuses: [first.status, second.status],
        sameText: first.text === second.text,
        channel11: [wireless.Frequency['11'], labels.Frequency['11'], labels.Frequency['11 (2.405 GHz)']],
        disabledButton: [wireless.BaseStationButtonCmd.disabled, labels.BaseStationButtonCmd['65535']],
        int16: labels.DataFormat.int16,
        sampleRate: labels.SampleRate[wireless.SampleRate.sampleRate_1kHz],
        kestro: nodes[nodes.kestro200],
        kivo: VEXA.WirelessModels.BaseModel[VEXA.WirelessModels.BaseModel.kivo_2000],
        customBasesKnown: Object.values(gyx.CustomModelBase).every((base) => typeof gyx.ModelNumber[base] === 'string'),
        rtk: [gyx.ModelNumber[gyx.ModelNumber.model_opx_rtk], Math.floor(gyx.ModelNumber.model_opx_rtk / 10000) === gyx.NodeModel.node_opx_rtk],
        modelLabels: ['WirelessModels', 'GyxModels', 'DisplacementModels'].filter((name) => name in VEXA_LABELS),
        command: VEXA_LABELS.GyxTypes.Command[VEXA.GyxTypes.Command.EF_VEHIC_DYNAMICS_MODE],
        field: VEXA_LABELS.GyxTypes.ChannelField[VEXA.GyxTypes.ChannelField.GNSS_1_LLH_POSITION],
        // A status word's signal-quality field, read by its mask.
        rtkSignal: VEXA_LABELS.InertialTypes.RtkSignalQuality[(0x40031234 & VEXA.InertialTypes.RtkStatusFlags.SIGNAL_QUALITY) >>> 16],
        // The firmware page's lookup: a device's model text, then the processor of an image's hardware id.
        rtkImage: QN.InertialCommunicationMode[modelText(gyx.ModelNumber.model_opx_rtk)][QN.HardwareId.CM_ELBRAN_RTK],
        copies: (() => {
          const modes = QN.InertialCommunicationMode;
          const [first, second] = ['model_opx_kt5_15', 'model_opx_kt5_25'].map((name) => modelText(gyx.ModelNumber[name]));
          const before = JSON.stringify(modes[second]);
          modes[first][QN.CommunicationMode.IMU] = 'changed';
          return [before === JSON.stringify(modes[second]), Object.keys(modes).length];
        })(),
      };
    }), limits.call, 'windowLoad in the page');

    assert.deepEqual(seen.statuses, [201, 201]);
    assert.ok(seen.sameText, 'two loads give the same text');
    assert.deepEqual(seen.channel11, [11, '11 (2.405 GHz)', 11]);
    assert.deepEqual(seen.disabledButton, [65535, 'Disabled']);
    assert.equal(seen.int16, 6);
    assert.equal(seen.sampleRate, '1 kHz');
    assert.equal(seen.kestro, 'kestro200');
    assert.equal(seen.kivo, 'kivo_2000');
    assert.ok(seen.customBasesKnown, 'every custom model maps to a listed model number');
    assert.deepEqual(seen.rtk, ['model_opx_rtk', true]);
    assert.deepEqual(seen.modelLabels, []);
    assert.equal(seen.command, 'Vehicle Dynamics Mode');
    assert.equal(seen.field, 'Position (LLH)');
    assert.equal(seen.rtkSignal, 'Good');
    assert.equal(seen.rtkImage, '');
    assert.deepEqual(seen.copies, [true, 26]);
  });
