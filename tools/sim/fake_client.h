#pragma once

#include <QStringList>

namespace kinorell::sim {

/// `kinorell-sim fake-client`: a process that looks like a running game client to Kinorell. It
/// maps the page(s) of its build's four login host entries at the client's fixed addresses, writes
/// the built-in host names there, names itself "tibiaclient", prints a ready line and then obeys
/// lines on stdin ("login" or "login PORT", "entries", "quit"; end of input quits too). To log in
/// it reads entry 1 of its own memory, so once Kinorell has rewritten it the login goes to
/// Kinorell. See --help.
int runFakeClient(const QStringList& args);

} // namespace kinorell::sim
