// A 64-bit count of nanoseconds since 1970, kept as two unsigned 32-bit words so that JavaScript numbers lose
// nothing, with the three-float form in which the WebGL graphs carry time (each part exact in a single float).
'use strict';

class NerimTimestamp {
    constructor(argument) {
        this.msw = null;
        this.lsw = null;
        let argumentStr = 'unknown';
        const tag = Object.prototype.toString.call(argument);
        if (argument === undefined) {
            // empty timestamp
        } else if (Array.isArray(argument) || tag === '[object Float32Array]') {
            if (argument.length === 3) {
                argumentStr = `float32Array1 : ${argument[0]}, ${argument[1]}, ${argument[2]}`;
                this._fromFloats(argument[0], argument[1], argument[2]);
            } else if (argument.length === 2) {
                argumentStr = `uint32Array1 : ${argument[0]}, ${argument[1]}`;
                this.msw = argument[0];
                this.lsw = argument[1];
            }
        } else if (tag === '[object Uint32Array]') {
            argumentStr = `uint32Array2 : ${argument[0]}, ${argument[1]}`;
            this.msw = argument[0];
            this.lsw = argument[1];
        } else if (typeof XdrDecode !== 'undefined' && argument instanceof XdrDecode) {
            this.msw = argument.readUint();
            this.lsw = argument.readUint();
            argumentStr = `xdr : ${this.msw}, ${this.lsw}`;
        } else if (argument instanceof NerimTimestamp) {
            argumentStr = `NerimTimestamp : ${argument.msw}, ${argument.lsw}`;
            this.msw = argument.msw;
            this.lsw = argument.lsw;
        } else if (typeof argument === 'number') {
            argumentStr = `Number : ${argument}`;
            const n = Math.floor(argument);
            this.msw = Math.floor(n / 4294967296);
            this.lsw = n % 4294967296;
        } else if (argument !== null && typeof argument === 'object') {
            argumentStr = `JSON : ${argument.msw}, ${argument.lsw}`;
            this.msw = Number(argument.msw);
            this.lsw = Number(Math.floor(argument.lsw));
        } else {
            throw new Error('unable to parse NerimTimestamp constructor argument');
        }
        if (this.lsw !== null && !Number.isInteger(this.lsw)) {
            throw new Error(`NerimTimestamp with fractional part not allowed - ${argumentStr}`);
        }
    }

    _fromFloats(F0, F1, F2) {
        const a = F0 / 4398046511104;
        const b = F1 / 1048576;
        // The shifts work on signed 32-bit values; adding bit 31 back keeps both words unsigned.
        this.msw = (((a & 0x1fffff) << 10) | (b >>> 12)) + (a & 0x200000 ? 2147483648 : 0);
        this.lsw = (((b & 0x7ff) << 20) | F2) + (b & 0x800 ? 2147483648 : 0);
    }

    static get sot() {
        return new NerimTimestamp([0, 0]);
    }

    static get eot() {
        return new NerimTimestamp([0xffffffff, 0xffffffff]);
    }

    static get LENGTH_UINT32ARRAY() {
        return 2;
    }

    static get SIZE_UINT32ARRAY_POINT() {
        return 4;
    }

    static get SIZE_UINT32ARRAY() {
        return 8;
    }

    toJSON() {
        return { msw: this.msw, lsw: this.lsw };
    }

    get f0() {
        return (this.msw >>> 10) * 4398046511104;
    }

    get f1() {
        return ((((this.msw & 0x3ff) << 12) | (this.lsw >>> 20)) >>> 0) * 1048576;
    }

    get f2() {
        return this.lsw & 0xfffff;
    }

    get floatArray() {
        return [this.f0, this.f1, this.f2];
    }

    get uint32Array() {
        return [this.msw, this.lsw];
    }

    get valid() {
        return this.msw !== null && this.lsw !== null;
    }

    cmp(other) {
        if (this.msw !== other.msw) {
            return this.msw < other.msw ? -1 : 1;
        }
        if (this.lsw !== other.lsw) {
            return this.lsw < other.lsw ? -1 : 1;
        }
        return 0;
    }

    eq(other) {
        return this.cmp(other) === 0;
    }

    neq(other) {
        return this.cmp(other) !== 0;
    }

    gt(other) {
        return this.cmp(other) > 0;
    }

    gte(other) {
        return this.cmp(other) >= 0;
    }

    lt(other) {
        return this.cmp(other) < 0;
    }

    lte(other) {
        return this.cmp(other) <= 0;
    }

    static cmp(a, b) {
        return a.cmp(b);
    }

    static min(t0, t1) {
        return t0.lt(t1) ? t0 : t1;
    }

    static max(t0, t1) {
        return t0.gt(t1) ? t0 : t1;
    }

    diff(other) {
        const [later, earlier] = this.gte(other) ? [this, other] : [other, this];
        return new NerimTimestamp(later).subtract(earlier);
    }

    add(other) {
        let lsw = this.lsw + other.lsw;
        let carry = 0;
        if (lsw >= 4294967296) {
            lsw -= 4294967296;
            carry = 1;
        }
        this.lsw = lsw;
        this.msw = this.msw + other.msw + carry;
        return this;
    }

    subtract(other) {
        if (other.gt(this)) {
            throw new Error("NerimTimestamp can't express negative values");
        }
        let lsw = this.lsw - other.lsw;
        let borrow = 0;
        if (lsw < 0) {
            lsw += 4294967296;
            borrow = 1;
        }
        this.lsw = lsw;
        this.msw = this.msw - other.msw - borrow;
        return this;
    }

    get sum() {
        return this.msw * 4294967296 + this.lsw;
    }

    // Counts of nanoseconds since 1970 pass 2^53, so the divisions run on the exact 64-bit value.
    get _exact() {
        return BigInt(this.msw) * 4294967296n + BigInt(this.lsw);
    }

    get microseconds() {
        return Number(this._exact / 1000n);
    }

    get milliseconds() {
        return Number(this._exact / 1000000n);
    }

    get seconds() {
        return Number(this._exact / 1000000000n);
    }

    get nanoRemainder() {
        return Number(this._exact % 1000000000n);
    }

    get nanoRemainderStr() {
        return String(this.nanoRemainder).padStart(9, '0');
    }

    get milliRemainderStr() {
        return this.nanoRemainderStr.substring(0, 3);
    }

    get date() {
        return new Date(this.milliseconds);
    }

    // The page's strftime library is a function of (format, date); a Date method of that name is used first.
    strftime(format) {
        const date = this.date;
        return typeof date.strftime === 'function' ? date.strftime(format) : strftime(format, date);
    }

    toString() {
        return `${this.seconds}${this.nanoRemainderStr}`;
    }

    static fromDate(date) {
        return new NerimTimestamp(date.getTime() * 1e6);
    }

    static now() {
        return NerimTimestamp.fromDate(new Date());
    }

    static today() {
        const midnight = new Date();
        midnight.setHours(0, 0, 0, 0);
        return NerimTimestamp.fromDate(midnight);
    }

    toLongAgoString() {
        const then = this.date;
        if (then.getTime() === 0) {
            return 'Unknown';
        }
        const difference = Date.now() - then.getTime();
        if (difference <= 1000) {
            return 'Just Now';
        }
        const parts = new Date(difference);
        const days = Math.floor(difference / 86400000);
        const hours = parts.getUTCHours();
        const minutes = parts.getUTCMinutes();
        const seconds = parts.getUTCSeconds();
        const unit = (n, word) => `${n} ${word}${n === 1 ? '' : 's'} `;
        let text = '';
        if (days > 0) {
            text += unit(days, 'day');
        }
        if (hours > 0 && days < 2) {
            text += unit(hours, 'hour');
        }
        if (days === 0 && minutes > 0 && hours < 5) {
            text += unit(minutes, 'minute');
        }
        if (days === 0 && hours === 0 && minutes < 5 && seconds > 0) {
            text += unit(seconds, 'second');
        }
        return text + 'ago';
    }
}
Object.freeze(NerimTimestamp);
Object.freeze(NerimTimestamp.prototype);
