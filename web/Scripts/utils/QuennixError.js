// The page's form of an API error: a title, a description and the backend's error code
// ("status-subcode", such as "404-012"), shown as a notification. The code tables mirror the backend's.
'use strict';

class QuennixError extends Error {
    constructor(title, description, errorCode = null) {
        super();
        this.name = 'QuennixError';
        this.title = title;
        this.description = description;
        this.errorCode = errorCode;
    }

    get apiErrorCode() {
        return this.errorCode;
    }

    get message() {
        return this.description;
    }

    set message(description) {
        this.description = description;
    }

    // A failed reply of the backend: its JSON body names the code and the message.
    static async FromApiResponse(response) {
        const statusText = response.statusText;
        const body = JSON.parse(await response.text());
        const entry = QuennixError.ERROR_CODE[body.errorcode] || {};
        const title = entry.title !== undefined ? entry.title : statusText;
        const description = entry.desc !== undefined ? entry.desc : body.message;
        return new QuennixError(title, description, body.errorcode);
    }

    // Stays until the user closes it.
    showError() {
        $.gritter.add({
            title: this.title,
            text: this.description,
            class_name: 'danger',
            time: '',
        });
    }

    // Codes without a title show the reply's status text.
    static ERROR_CODE = Object.freeze({
        '400-001': Object.freeze({}),
        '400-007': Object.freeze({}),
        '403-001': Object.freeze({}),
        '404-001': Object.freeze({}),
        '404-002': Object.freeze({}),
        '404-003': Object.freeze({}),
        '404-005': Object.freeze({}),
        '404-010': Object.freeze({}),
        '404-012': Object.freeze({}),
        '404-013': Object.freeze({}),
        '405-001': Object.freeze({}),
        '409-001': Object.freeze({}),
        '500-001': Object.freeze({}),
        '500-002': Object.freeze({}),
        '500-003': Object.freeze({ title: 'Invalid Data Type' }),
        '500-004': Object.freeze({ title: 'Communication Failed' }),
        '500-005': Object.freeze({ title: 'Connection Error' }),
        '500-006': Object.freeze({ title: 'Command Failure' }),
        '500-007': Object.freeze({ title: 'Invalid Config' }),
        '500-008': Object.freeze({ title: 'Invalid Node Config' }),
        '500-009': Object.freeze({ title: 'Invalid Serial Port' }),
        '500-010': Object.freeze({ title: 'Invalid TCP Server' }),
        '500-011': Object.freeze({ title: 'Invalid Unix Socket' }),
        '500-012': Object.freeze({ title: 'No Data' }),
        '500-013': Object.freeze({ title: 'Node Communication Failed' }),
        '500-014': Object.freeze({ title: 'Not Supported' }),
        '500-015': Object.freeze({ title: 'Unknown Sample Rate' }),
        '503-001': Object.freeze({ title: 'Device Not Connected' }),
        '503-002': Object.freeze({ title: 'Currently Locked' }),
    });

    // Pages compare a caught error's apiErrorCode with these.
    static API_ERROR_CODES = Object.freeze({
        MissingInputParameter: '400-001',
        InvalidXdrData: '400-007',
        FileSystem: '403-001',
        MissingSensor: '404-001',
        MissingChannel: '404-002',
        MissingTimeseriesStream: '404-003',
        MissingMatrixStream: '404-005',
        MissingHistogramStream: '404-010',
        MissingBaseStation: '404-012',
        NotInProgress: '404-013',
        HttpMethodNotAllowed: '405-001',
        AlreadyInProgress: '409-001',
        Unknown: '500-001',
        Hresult: '500-002',
        VexaBadDataType: '500-003',
        VexaCommunication: '500-004',
        VexaConnection: '500-005',
        VexaInertialCmdFailed: '500-006',
        VexaInvalidConfig: '500-007',
        VexaInvalidNodeConfig: '500-008',
        VexaInvalidSerialPort: '500-009',
        VexaInvalidtcpServer: '500-010',
        VexaInvalidUnixSocket: '500-011',
        VexaNoData: '500-012',
        VexaNodeCommunication: '500-013',
        VexaNotSupported: '500-014',
        VexaUnknownSampleRate: '500-015',
        NotConnected: '503-001',
        TargetLocked: '503-002',
    });
}

Object.freeze(QuennixError);
Object.freeze(QuennixError.prototype);
