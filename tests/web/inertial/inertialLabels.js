// The label tables of the constants document that the GNSS, GPIO and NMEA screens read, as the program serves
// them, added to the fixture's labels.
'use strict';

function inertialLabels(base) {
    const labels = structuredClone(base);
    labels.InertialTypes = {
        NmeaSentenceType: { 1: 'GGA', 2: 'GLL', 3: 'GSV', 4: 'RMC', 5: 'VTG', 6: 'HDT', 7: 'ZDA', 129: 'KVRA', 130: 'KVRR' },
        NmeaTalkerId: { 1: 'GNSS (GN)', 2: 'GPS (GP)', 3: 'Galileo (GA)', 4: 'GLONASS (GL)' },
        GpioFeature: { 0: 'Unused', 1: 'GPIO', 2: 'PPS', 3: 'Odometer', 4: 'Event Timestamp', 5: 'NMEA (UART)' },
        Behavior: {
            GPIO_FEATURE: { 1: 'Input', 2: 'Output Low', 3: 'Output High' },
            PPS_FEATURE: { 1: 'Input', 2: 'Output' },
            ENCODER_FEATURE: { 1: 'Encoder A', 2: 'Encoder B' },
            EVENT_TIMESTAMP_FEATURE: { 1: 'Rising Edge', 2: 'Falling Edge', 3: 'Either Edge' },
            UART_FEATURE: { 33: 'UART Transmit Port 2', 34: 'UART Receive Port 2', 49: 'UART Transmit Port 3',
                            50: 'UART Receive Port 3' },
        },
        PinModes: { 1: 'Open Drain', 2: 'Pulldown', 4: 'Pullup' },
        PpsSource: { 0: 'Disabled', 1: 'Receiver 1', 2: 'Receiver 2', 3: 'GPIO', 4: 'Generated' },
        ConstellationId: { 0: 'GPS', 1: 'SBAS', 2: 'Galileo', 3: 'BeiDou', 5: 'QZSS', 6: 'GLONASS' },
        GnssSignals: { GPS: { 1: 'L1CA', 2: 'L2C' }, GLONASS: { 1: 'L1OF', 2: 'L2OF' }, Galileo: { 1: 'E1', 2: 'E5B' },
                       BeiDou: { 1: 'B1', 2: 'B2' } },
    };
    labels.GyxTypes = { ...labels.GyxTypes, DataClass: { 128: 'AHRS/IMU', 129: 'GNSS', 130: 'Estimation Filter' } };
    return labels;
}

module.exports = { inertialLabels };
