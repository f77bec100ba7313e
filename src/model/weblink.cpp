/*
 * Decides whether a link may be opened, whether its host counts as public, and how that host is
 * shown. A host is first put into the form QUrl gives it, then judged as an IPv6 address, an IPv4
 * address or a name, in that order, and the first form that fits decides. The text of the host
 * alone is judged; no name is resolved. IPv6 addresses that carry an IPv4 address are handed to
 * the IPv4 rule, so both spellings get the same answer.
 */
#include "weblink.h"

#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace {

using Ip4 = std::array<std::uint8_t, 4>;
using Ip6 = std::array<std::uint8_t, 16>;

// A host as QUrl leaves it: IPv4 addresses in every spelling it accepts (127.1, 0x7f000001, 2130706433, 0177.0.0.1)
// become dotted quads, IPv6 addresses lose their brackets.
QString normalizedHost(const QString &host) {
    QUrl url;
    url.setHost(host);
    return url.host().toLower();
}

// Expects the form left by normalizedHost: exactly four decimal parts of 0 to 255. Anything else
// is no address and is left to the later tests.
std::optional<Ip4> dottedQuad(const QString &host) {
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    Ip4 address{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint value = parts.at(i).toUInt(&ok, 10);
        if (!ok || value > 255 || parts.at(i).isEmpty())
            return std::nullopt;
        address[size_t(i)] = std::uint8_t(value);
    }
    return address;
}

bool isPublicIp4(const Ip4 &a) {
    // Matches the whole first octet and the leading secondBits of the second. For in(172, 16, 4)
    // the mask is 0xf0: a second octet of 31 gives 16 and matches, 32 gives 32 and does not.
    const auto in = [&a](int first, int second, int secondBits) {
        if (a[0] != first)
            return false;
        const int mask = secondBits == 0 ? 0 : (0xff << (8 - secondBits)) & 0xff;
        return (a[1] & mask) == (second & mask);
    };
    // Ranges that end within the second octet go through the helper; those fixed by three octets
    // are compared directly. The last test takes everything from 224 up, multicast and reserved
    // alike.
    return !(a[0] == 0 || a[0] == 10 || a[0] == 127 || in(100, 64, 2) || in(169, 254, 8) || in(172, 16, 4) ||
             in(192, 168, 8) || (a[0] == 192 && a[1] == 0 && (a[2] == 0 || a[2] == 2)) || in(198, 18, 7) ||
             (a[0] == 198 && a[1] == 51 && a[2] == 100) || (a[0] == 203 && a[1] == 0 && a[2] == 113) || a[0] >= 224);
}

// The canonical text QUrl gives an IPv6 address: hexadecimal groups, one "::", perhaps an IPv4 tail.
std::optional<Ip6> ip6(const QString &host) {
    if (!host.contains(QLatin1Char(':')))
        return std::nullopt;
    QString text = host;
    Ip6 address{};
    std::optional<Ip4> tail;
    const qsizetype lastColon = text.lastIndexOf(QLatin1Char(':'));
    // An IPv4 tail fills the last two groups. It is parsed apart and replaced by "0:0", so the
    // group count stays right, and its four bytes are put in at the end.
    if (text.indexOf(QLatin1Char('.'), lastColon) > lastColon) {
        tail = dottedQuad(text.mid(lastColon + 1));
        if (!tail)
            return std::nullopt;
        text = text.left(lastColon + 1) + QStringLiteral("0:0");
    }
    const qsizetype gap = text.indexOf(QStringLiteral("::"));
    const auto groupsOf = [](const QString &part, bool *ok) {
        QList<std::uint16_t> groups;
        *ok = true;
        // An empty part is valid and has no groups: this is the side of "::" on which nothing is
        // written.
        if (part.isEmpty())
            return groups;
        for (const QString &group : part.split(QLatin1Char(':'))) {
            bool valid = false;
            const uint value = group.toUInt(&valid, 16);
            if (!valid || group.isEmpty() || group.size() > 4 || value > 0xffff) {
                *ok = false;
                return groups;
            }
            groups.append(std::uint16_t(value));
        }
        return groups;
    };
    bool okHead = false;
    // Starts as true because without "::" there is no second part to parse.
    bool okRest = true;
    QList<std::uint16_t> head = groupsOf(gap < 0 ? text : text.left(gap), &okHead);
    QList<std::uint16_t> rest;
    if (gap >= 0)
        rest = groupsOf(text.mid(gap + 2), &okRest);
    // Without "::" all eight groups must be written. With it, eight is the upper limit, which also
    // keeps the resize below from cutting groups off.
    if (!okHead || !okRest || head.size() + rest.size() > 8 || (gap < 0 && head.size() != 8))
        return std::nullopt;
    QList<std::uint16_t> groups = head;
    // Fills the gap with zeros: one group before "::" and one after it grow to seven and then
    // eight, with six zeros between them.
    groups.resize(8 - rest.size(), 0);
    groups.append(rest);
    for (int i = 0; i < 8; ++i) {
        // High byte first, so the prefix tests can read the bytes in written order.
        address[size_t(2 * i)] = std::uint8_t(groups.at(i) >> 8);
        address[size_t(2 * i + 1)] = std::uint8_t(groups.at(i) & 0xff);
    }
    if (tail) {
        for (int i = 0; i < 4; ++i)
            address[size_t(12 + i)] = (*tail)[size_t(i)];
    }
    return address;
}

bool isPublicIp6(const Ip6 &a) {
    const auto zeroUpTo = [&a](int end) {
        for (int i = 0; i < end; ++i) {
            if (a[size_t(i)] != 0)
                return false;
        }
        return true;
    };
    // :: and ::1, and the IPv4 addresses carried in IPv6 (mapped, compatible, NAT64) by their own rule.
    if (zeroUpTo(15) && a[15] <= 1)
        return false;
    // The last four bytes, where the three embedding forms below hold their IPv4 address.
    const Ip4 carried{a[12], a[13], a[14], a[15]};
    if (zeroUpTo(10) && a[10] == 0xff && a[11] == 0xff)
        return isPublicIp4(carried);
    if (zeroUpTo(12))
        return isPublicIp4(carried);
    if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xff && a[3] == 0x9b)
        return isPublicIp4(carried);
    if ((a[0] & 0xfe) == 0xfc) // unique local fc00::/7
        return false;
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) // link-local fe80::/10
        return false;
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0xc0) // site-local fec0::/10
        return false;
    if (a[0] == 0xff) // multicast
        return false;
    if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0d && a[3] == 0xb8) // documentation
        return false;
    return true;
}

// Names that only this machine or a local network resolves, and the names reserved for tests and examples.
bool isLocalName(const QString &host) {
    // A name of one label has no public domain above it. An empty text also ends here and so
    // counts as local.
    if (!host.contains(QLatin1Char('.')))
        return true;
    static const char *const kSuffixes[] = {"localhost", "local",     "localdomain", "internal", "lan",
                                            "intranet",  "home.arpa", "test",        "invalid",  "example",
                                            "onion",     "corp",      "home",        "private",  "arpa"};
    for (const char *suffix : kSuffixes) {
        const QLatin1String name(suffix);
        // The dot is part of the comparison, so "printer.local" matches while a last label such as
        // "mylocal" does not.
        if (host == name || host.endsWith(QLatin1Char('.') + name))
            return true;
    }
    return false;
}

// Whether the letters of a label belong to more than one script (digits and hyphens belong to none).
bool mixesScripts(const QString &label) {
    std::optional<QChar::Script> seen;
    for (const QChar c : label) {
        const QChar::Script script = c.script();
        if (script == QChar::Script_Common || script == QChar::Script_Inherited || script == QChar::Script_Unknown)
            continue;
        // One second script is enough: a Cyrillic letter among Latin ones returns true, while
        // digits and hyphens were skipped above.
        if (seen && *seen != script)
            return true;
        seen = script;
    }
    return false;
}

} // namespace

bool isOpenableWebLink(const QUrl &url) {
    // User info is refused because text before an "@" can be taken for the host.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

bool isOpenableWebLink(const QString &address) {
    return isOpenableWebLink(QUrl(address, QUrl::TolerantMode));
}

bool isPublicHost(const QString &host) {
    QString name = normalizedHost(host);
    // A trailing dot marks a fully qualified name. Without removing it, "localhost." would contain
    // a dot and match none of the local endings.
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty())
        return false;
    // Addresses are tested before names, since the name rules say nothing about address ranges.
    if (const std::optional<Ip6> address = ip6(name))
        return isPublicIp6(*address);
    if (const std::optional<Ip4> address = dottedQuad(name))
        return isPublicIp4(*address);
    // A name of digits and dots alone that is no address QUrl knows is no public name either.
    bool numeric = true;
    // The letter x is let in for hexadecimal spellings.
    for (const QChar c : name)
        numeric = numeric && (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('x'));
    if (numeric)
        return false;
    // The endings are ASCII, so the name is compared in its ASCII form. If the conversion fails
    // the text is empty, counts as local and the host is not public.
    return !isLocalName(QString::fromLatin1(QUrl::toAce(name)).toLower());
}

bool isPublicWebLink(const QUrl &url) {
    return isOpenableWebLink(url) && isPublicHost(url.host());
}

bool isPublicWebLink(const QString &address) {
    return isPublicWebLink(QUrl(address, QUrl::TolerantMode));
}

QString displayedHost(const QUrl &url) {
    // If the host has no ASCII form, it is returned as QUrl gives it.
    const QString ace = QString::fromLatin1(QUrl::toAce(url.host()));
    if (ace.isEmpty())
        return url.host();
    bool international = false;
    bool lookalike = false;
    for (const QString &label : ace.split(QLatin1Char('.'))) {
        if (!label.startsWith(QLatin1String("xn--"), Qt::CaseInsensitive))
            continue;
        international = true;
        const QString decoded = QUrl::fromAce(label.toLatin1(), QUrl::IgnoreIDNWhitelist);
        // A label that comes back unchanged could not be decoded, so it is treated like one of
        // mixed scripts. One such label makes the whole host appear in punycode alone.
        lookalike = lookalike || decoded.compare(label, Qt::CaseInsensitive) == 0 || mixesScripts(decoded);
    }
    if (!international)
        return ace;
    if (lookalike)
        return ace;
    // A name in one script per label is shown as written, with its punycode beside it.
    return QStringLiteral("%1 (%2)").arg(ace, QUrl::fromAce(ace.toLatin1(), QUrl::IgnoreIDNWhitelist));
}
