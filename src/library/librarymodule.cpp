/*
 * Answers commands from a stored status: execute asks canExecute, which needs a nonzero code and
 * an unblocked caller, and picks its message from that answer and the stored text.
 */
#include "librarymodule.h"

namespace ComponentLibrary {

QString Module::id() const {
    return QStringLiteral("velmora.component_library");
}

bool Module::canExecute(bool blocked) const {
    return statusCode != 0 && !blocked;
}

GatewayResult Module::execute(const GatewayRequest &, bool blocked) {
    GatewayResult result;
    result.ok = canExecute(blocked);
    // A status text of nothing but spaces counts as empty and gets the generic refusal.
    if (result.ok)
        result.message = QStringLiteral("Component Library catalog browser is ready.");
    else if (!statusText.trimmed().isEmpty())
        result.message = statusText;
    else
        result.message = QStringLiteral("The requested Component Library command is not available.");
    return result;
}

void Module::setStatus(int code, const QString &text) {
    statusCode = code;
    statusText = text;
}

} // namespace ComponentLibrary
