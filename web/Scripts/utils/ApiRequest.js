// The page's request builder for the backend's local API: base URL, route, format version and parameters in,
// an XdrDecode of the reply out, or a QuennixError built from the backend's JSON error reply.
'use strict';

class ApiRequest {
    constructor(baseUrl, apiParam, version = 1) {
        this.baseUrl = baseUrl;
        this.apiParam = typeof apiParam === 'string' ? apiParam : '';
        this.urlParameters = '';
        this.version = version;
    }

    get url() {
        return `${this.baseUrl}/${this.apiParam}?version=${this.version}${this.urlParameters}`;
    }

    // Values are joined with "," and sent as they are: callers pass names and numbers, never free text.
    addUrlParameter(name, ...values) {
        this.urlParameters += `&${name}=${values.join(',')}`;
        return this;
    }

    get() {
        return this.send('get');
    }

    post(payload) {
        return this.send('post', payload);
    }

    put(payload) {
        return this.send('put', payload);
    }

    delete(payload) {
        return this.send('delete', payload);
    }

    send(method, payload) {
        const options = { method: method, headers: { Accept: 'application/xdr' }, credentials: 'include' };
        if (payload !== undefined) {
            options.body = payload;
        }
        return fetch(this.url, options)
            .then((response) => this.checkStatus(response))
            .then((response) => this.getResponseArrayBuffer(response))
            .then((buffer) => this.getXdr(buffer));
    }

    checkStatus(response) {
        if (response.status >= 200 && response.status < 300) {
            return response;
        }
        return Promise.resolve(QuennixError.FromApiResponse(response)).then((error) => Promise.reject(error));
    }

    getResponseArrayBuffer(response) {
        return response.arrayBuffer();
    }

    getXdr(buffer) {
        return new XdrDecode(buffer);
    }
}
Utils.freeze(ApiRequest);
