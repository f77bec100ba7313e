#pragma once

#include <QString>
#include <QUrl>

// The one rule for a web address the program opens or sends to (a datasheet, the image search page, the AI
// service): a valid https address with a host and without a user name or password. Everything else (plain http,
// "https:/path" without a host, a login in front of the host) is refused.
bool isOpenableWebLink(const QUrl &url);
// The same for a stored text, parsed leniently as the catalogs and settings hold it.
bool isOpenableWebLink(const QString &address);
