#include "weblink.h"

bool isOpenableWebLink(const QUrl &url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

bool isOpenableWebLink(const QString &address) {
    return isOpenableWebLink(QUrl(address, QUrl::TolerantMode));
}
