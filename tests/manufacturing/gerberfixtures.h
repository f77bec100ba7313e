/*
 * Builds apertures, primitives, layers and a small complete document from short argument lists.
 * The specific helpers go through the general ones: circle and roundedRectangle through aperture,
 * and flash, draw and region through primitive. Primitives refer to apertures only by id, and
 * nothing here checks that the id exists in the layer, so a test has to append a matching aperture
 * itself. boardOutline, copper and minimalSet put these parts together into layers and a document.
 */
#pragma once

#include "gerberdocument.h"

#include <QList>
#include <QPointF>
#include <QString>

// Small builders for Gerber records used across the manufacturing tests.
namespace GerberFixtures {

inline Gerber::Aperture aperture(const QString &id, Gerber::ApertureShape shape, double w, double h,
                                 const QString &function = QString(), double rotation = 0.0, int vertices = 0) {
    Gerber::Aperture a;
    a.id = id;
    a.shape = shape;
    a.size = QSizeF(w, h);
    a.rotationDegrees = rotation;
    a.vertexCount = vertices;
    // Without a function the attribute is left out entirely, which is not the same as storing it
    // with an empty value.
    if (!function.isEmpty())
        a.attributes.insert(QStringLiteral("AperFunction"), function);
    return a;
}

inline Gerber::Aperture circle(const QString &id, double d, const QString &function = QString()) {
    return aperture(id, Gerber::ApertureShape::Circle, d, d, function);
}

inline Gerber::Aperture roundedRectangle(const QString &id, double w, double h, const QString &radius,
                                         double rotation = 0.0, const QString &function = QString()) {
    // The shape stays Rectangle; only the two attributes below mark it as rounded. The radius is
    // passed as text and stored unchanged, so a test can also supply a value that is not a number.
    // Rotation comes before function here, the reverse of aperture().
    Gerber::Aperture a = aperture(id, Gerber::ApertureShape::Rectangle, w, h, function, rotation);
    a.attributes.insert(QStringLiteral("GerberMacroShape"), QStringLiteral("RoundedRectangle"));
    a.attributes.insert(QStringLiteral("CornerRadiusMillimeters"), radius);
    return a;
}

inline Gerber::Primitive primitive(const QString &id, Gerber::PrimitiveKind kind, const QString &apertureId,
                                   const QList<QPointF> &points, bool dark = true) {
    Gerber::Primitive p;
    p.id = id;
    p.kind = kind;
    p.apertureId = apertureId;
    p.points = points;
    p.darkPolarity = dark;
    return p;
}

// A flash has exactly one point, the place where the aperture is stamped.
inline Gerber::Primitive flash(const QString &id, const QString &apertureId, QPointF at, bool dark = true) {
    return primitive(id, Gerber::PrimitiveKind::Flash, apertureId, {at}, dark);
}

inline Gerber::Primitive draw(const QString &id, const QString &apertureId, const QList<QPointF> &points,
                              bool dark = true) {
    return primitive(id, Gerber::PrimitiveKind::Draw, apertureId, points, dark);
}

// A region is filled from its contour and uses no aperture, so the aperture id is empty.
inline Gerber::Primitive region(const QString &id, const QList<QPointF> &points, bool dark = true) {
    return primitive(id, Gerber::PrimitiveKind::Region, QString(), points, dark);
}

// The copper number stays 0 for layers that are not copper.
inline Gerber::Layer layer(const QString &id, const QString &fileFunction, const QString &side, int copperNumber = 0) {
    Gerber::Layer l;
    l.id = id;
    l.fileFunction = fileFunction;
    l.side = side;
    l.copperLayerNumber = copperNumber;
    return l;
}

// A closed rectangular outline drawn with a Profile aperture.
inline Gerber::Layer boardOutline(double w = 50.0, double h = 30.0) {
    Gerber::Layer l = layer(QStringLiteral("outline"), QStringLiteral("Profile,NP"), QStringLiteral("BOARD"));
    // The id "edge" has to match the aperture id of the contour below. The contour is the centre
    // line of the 0.1 stroke, so the default outline measures 50 x 30 along its points, not along
    // the outer edge of the stroke.
    l.apertures.append(circle(QStringLiteral("edge"), 0.1, QStringLiteral("Profile")));
    l.primitives.append(draw(QStringLiteral("contour"), QStringLiteral("edge"),
                             {QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h), QPointF(0, 0)}));
    return l;
}

inline Gerber::Layer copper(const QString &id, int number, const QString &side) {
    // The side is compared exactly, and a text other than TOP or BOTTOM, including "top", becomes
    // an inner layer. Number 1 with TOP gives "Copper,L1,Top".
    const QString word = side == QLatin1String("TOP")      ? QStringLiteral("Top")
                         : side == QLatin1String("BOTTOM") ? QStringLiteral("Bot")
                                                           : QStringLiteral("Inr");
    return layer(id, QStringLiteral("Copper,L%1,%2").arg(number).arg(word), side, number);
}

// Outline plus top and bottom copper: the smallest set a board maker accepts.
inline Gerber::Document minimalSet() {
    Gerber::Document d;
    // The copper numbers run from 1 at the top to 2 at the bottom; a test that adds inner layers
    // has to renumber the bottom one to keep the sequence.
    d.layers.append(boardOutline());
    d.layers.append(copper(QStringLiteral("top"), 1, QStringLiteral("TOP")));
    d.layers.append(copper(QStringLiteral("bottom"), 2, QStringLiteral("BOTTOM")));
    return d;
}

} // namespace GerberFixtures
