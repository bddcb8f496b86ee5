#pragma once

namespace lumaro {

// While TZ is unset, glibc looks at /etc/localtime again (a system call) on every local-time
// conversion, which a list of 100,000 requests pays for each date of each row. Naming that same
// file reads it once; a zone the user set is kept. Called first thing in main, before any thread.
void fixarFusoHorario();

} // namespace lumaro
