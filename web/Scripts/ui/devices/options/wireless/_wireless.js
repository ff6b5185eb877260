// The namespace of the wireless-node pages: the configuration screen (`Wireless.Node`) and its tabs and fields
// (`Wireless.Configure`).
'use strict';

const Wireless = {};
