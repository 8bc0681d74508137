//! Every error of an invocation, in order, each at its span range.

use e2e_diagnostics_macros::{each_error, range_error};

each_error!(first (a group) "third");

each_error!(again);

range_error!(zero one
    two [three]
    four);
