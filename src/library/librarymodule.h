#pragma once

#include "componentrecords.h"

#include <QString>

// The component library as a module of the main window: it keeps the outcome of the catalog load as a status
// that later library commands consult.
namespace ComponentLibrary {

struct GatewayRequest {
    QString languageCode; // "en" or "ru"
    QString projectName;
    QString activeImageId; // empty when nothing is active
    QString reserved1;
    QString reserved2;
};

struct GatewayResult {
    bool ok = false;
    QString text1;
    QString text2;
    QString text3;
    ComponentDefinition component;
    FootprintDefinition footprint;
    QString message;
};

class Gateway {
public:
    virtual ~Gateway() = default;
    virtual QString id() const = 0;
    virtual int status() const = 0;
    virtual bool canExecute(bool blocked) const = 0;
    virtual GatewayResult execute(const GatewayRequest &request, bool blocked) = 0;
};

class Module : public Gateway {
public:
    QString id() const override;
    int status() const override { return statusCode; }
    // True when the load succeeded and the caller is not blocked.
    bool canExecute(bool blocked) const override;
    // Ready when canExecute; otherwise the load's message, or that the command is not available.
    GatewayResult execute(const GatewayRequest &request, bool blocked) override;
    void setStatus(int code, const QString &text);

    int statusCode = 0;
    QString statusText;
};

} // namespace ComponentLibrary
