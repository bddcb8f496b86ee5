#pragma once

// How the embedded engine runs in each of Lumaro's programs. In the engine's default mode one
// process holds an embedded database alone, so the folder watch could never receive while the
// window is open. Every program of Lumaro therefore runs it in the mode that lets processes of
// one user share a file, through a configuration root of its own whose firebird.conf sets that
// mode and then includes the installed server's file, so that every other setting (the port a
// client dials, above all) stays the installed one.

#include <QString>

namespace lumaro {

// Before the client library is first used (it reads its root once): the lock folder
// (escolherPastaDeTravas) and the shared mode. A root the environment already chose (FIREBIRD)
// is kept, and so is the default mode when the root cannot be written.
void prepararMotorEmbutido();

// The root made by prepararMotorEmbutido for this process; empty when it is not in use.
QString raizPropriaFirebird();

} // namespace lumaro
