// Qt's own messages (qDebug, qWarning, ...), routed into the trace.
#pragma once

// Installs the route; called before the Qt application is made, so that what
// Qt says while it starts takes it too. Idempotent.
void AfxRouteQtMessages();
