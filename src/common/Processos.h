#pragma once

class QProcess;

namespace lumaro {

// A program started from here (a mail program, a helper) inherits none of our open files. The
// embedded database's files carry locks that a child would keep after we close the database, or
// after we exit, so that the next start could not open it.
void naoHerdarArquivos(QProcess &processo);

} // namespace lumaro
