//! A help names the closest option when one is close, and none otherwise.

use e2e_interop_macros::options;

options!(setter = 1, settr = 2, defualt = 3, colour = 4, renamed = 5, x = 6);
