// The request builder for the cloud service's JSON API, with the errors its replies and the network give.
'use strict';

class NetworkError extends Error {}
Utils.freeze(NetworkError);

class QuennixJSONError extends QuennixError {
    // The title is the reply's status text, the code its status number, the text its body.
    static FromApiResponse(response) {
        const statusText = response.statusText;
        const status = response.status;
        return ApiRequestJSON.readBody(response).then((body) => new QuennixJSONError(statusText, body, status));
    }
}
Utils.freeze(QuennixJSONError);

class ApiRequestJSON extends ApiRequest {
    constructor(baseUrl, apiParam, version = 1) {
        super(baseUrl, apiParam, version);
    }

    send(method, payload) {
        const headers = { Accept: 'application/json' };
        const options = { method: method, headers: headers, credentials: 'include' };
        if (payload !== undefined) {
            options.body = JSON.stringify(payload);
            headers['Content-Type'] = 'application/json';
        }
        return fetch(this.url, options)
            .catch(() => Promise.reject(new NetworkError('Fetch error')))
            .then((response) => this.checkStatus(response))
            .then((response) => this.getResponseJSON(response));
    }

    checkStatus(response) {
        if (response.status >= 200 && response.status < 300) {
            return response;
        }
        return ApiRequestJSON.transportFailure(response).then((failure) => failure ||
            QuennixJSONError.FromApiResponse(response)).then((error) => Promise.reject(error));
    }

    // The program answers a cloud call that never reached the service with a 502 marked "X-Cloud-Failure" and
    // the cause as {message}: a NetworkError with that cause, or null for any other reply.
    static transportFailure(response) {
        if (response.status !== 502 || !response.headers || response.headers.get('X-Cloud-Failure') !== '1') {
            return Promise.resolve(null);
        }
        return response.text().then((text) => {
            let message = 'The cloud service could not be reached.';
            try {
                const body = JSON.parse(text);
                if (body && typeof body.message === 'string') {
                    message = body.message;
                }
            } catch (error) {
                // the generic text stands
            }
            return new NetworkError(message);
        });
    }

    getResponseJSON(response) {
        return ApiRequestJSON.readBody(response);
    }

    // JSON when the reply says so, else the text; an empty JSON reply (204) gives null rather than a parse error.
    static readBody(response) {
        const contentType = (response.headers && response.headers.get('content-type')) || '';
        return response.text().then((text) => {
            if (!contentType.includes('application/json')) {
                return text;
            }
            return text === '' ? null : JSON.parse(text);
        });
    }
}
Utils.freeze(ApiRequestJSON);
