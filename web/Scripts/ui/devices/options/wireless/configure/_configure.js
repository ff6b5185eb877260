// The node configuration screen's tabs and fields, filled in by the scripts that follow.
'use strict';

Wireless.Configure = { Tab: {}, Component: {} };
