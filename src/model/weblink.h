#pragma once

#include <QString>
#include <QUrl>

// The one rule for a web address the program opens or sends to (a datasheet, the image search page, the AI
// service): a valid https address with a host and without a user name or password. Everything else (plain http,
// "https:/path" without a host, a login in front of the host) is refused.
bool isOpenableWebLink(const QUrl &url);
// The same for a stored text, parsed leniently as the catalogs and settings hold it.
bool isOpenableWebLink(const QString &address);

// Links that someone else chose (the datasheets of a catalog pack) must in addition lead to the public internet:
// not to this machine (127.0.0.1, localhost, [::1] and every other spelling of them, 0x7f000001 or 2130706433
// among them), not to a private, link-local or otherwise reserved address, and not to a name that only a local
// network resolves (a single label, ".local", ".internal", ".lan", ".home.arpa" ...).
bool isPublicHost(const QString &host);
bool isPublicWebLink(const QUrl &url);
bool isPublicWebLink(const QString &address);

// The host of a link as the user is shown it before it opens: in its ASCII (punycode) form when any label of it
// was written in punycode or mixes letters of several scripts (a Cyrillic "а" in "аpple.com"), so that a
// lookalike never reads as the host it imitates; otherwise as written.
QString displayedHost(const QUrl &url);
