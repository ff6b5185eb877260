// A file attached to a cloud device's notes: its listing, the address the service hands out for it, and its
// removal.
'use strict';

class Attachment {
    constructor(device, json) {
        this.device = device;
        this.id = json.id;
        this.name = String(json.name || '');
        this.uploadIp = json.uploadIp ?? null;
        this.uploadTime = json.uploadTime ?? null;
        this.size = json.size ?? null;
        Object.freeze(this);
    }

    get url() {
        return `${this.device.baseUrl(true)}/notes/attachments/${encodeURIComponent(String(this.id))}`;
    }

    static list(device) {
        return new ApiRequestJSON(device.baseUrl(true), 'notes/attachments/').get()
            .then((reply) => ((reply && reply.attachments) || []).map((json) => new Attachment(device, json)));
    }

    // Only secure addresses are fetched; a plain one only when it is the cloud service's own, which the program
    // reaches under its own rules.
    static downloadable(address) {
        let url;
        try {
            url = new URL(address);
        } catch (error) {
            return false;
        }
        if (url.protocol === 'https:') {
            return true;
        }
        return url.protocol === 'http:' && [cloudConfig.auth_server, cloudConfig.api_server]
            .some((base) => url.href.startsWith(`${base}/`));
    }

    downloadUrl() {
        return new ApiRequestJSON(this.url, '').get().then((reply) => {
            const address = reply && reply.attachment_url;
            if (typeof address !== 'string' || !Attachment.downloadable(address)) {
                throw new Error('the attachment address is not a secure one');
            }
            return address;
        });
    }

    remove() {
        return new ApiRequestJSON(this.url, '').delete();
    }
}
Object.freeze(Attachment);
