#pragma once

#include "componentrecords.h"
#include "projectimage.h"
#include "sha256.h"
#include "vialink.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QString>

#include <cstddef>

// SHA-256 of every input of the plane fills of a project (QDataStream version 20, big-endian): every layer's
// identity; for CAD copper layers their size, calibration, synchronization and VIAs, and, for the filtered
// layer (every layer when the filter is empty), its traces, pads and areas with their contact rules; every VIA
// link with its through stack; every placed footprint; then, only where some layer has mechanical (NPTH) holes,
// those holes with their layers' synchronization, which the planes keep their clearance around. The electrical
// audit and the VIA field compare it with an empty filter, so its byte layout is fixed.
QByteArray copperRulesSignature(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                                const QList<ComponentLibrary::ComponentInstance> *componentInstances,
                                const QString &layerFilter);

// The same inputs in two parts, for a pass over many layers: the part every layer's signature holds (every
// layer's identity, the frames and VIAs of the copper layers, the VIA links, the footprints, the NPTH holes), and
// one layer's own traces, pads and areas. Equal parts mean an equal copperRulesSignature of that layer.
QByteArray copperSharedInputsDigest(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                                    const QList<ComponentLibrary::ComponentInstance> *componentInstances);
QByteArray copperLayerObjectsDigest(const ProjectImage &layer);
// What copperSharedInputsDigest reads of the layers apart from their VIA lists, as plain bytes: with equal
// frames, the same VIA lists, VIA links and footprints give the same shared digest.
QByteArray copperLayerFramesKey(const QList<ProjectImage> &layers);
// The three parts of a layer's own objects apart: its traces, its pads, its areas with their contact rules
// (what the fills read of them; fill results are left out).
QByteArray copperTracesDigest(const QList<CADTrace> &traces);
QByteArray copperPadsDigest(const QList<CADPad> &pads);
QByteArray copperAreasDigest(const QList<CopperArea> &areas);

// SHA-256 of every input of one layer's copper void refill: the layer's identity and scale, each area's id
// and flags, a plane's fill result, every other area's polygon.
QByteArray copperVoidSignature(const ProjectImage &layer);

// A QDataStream with the stream conventions of the signatures, digested as it is written: what a large board's lists
// stream (tens of megabytes for its connections or a layer's fill paths) is never held whole, so that a worker making
// a signature does not grow one buffer after another inside the allocator's lock that the window's thread waits for.
class SignatureStream {
public:
    SignatureStream();
    QDataStream &stream() { return m_stream; }
    QByteArray digest() const;

    // The digest of what write(QDataStream &) puts into a fresh stream.
    template <typename Write> static QByteArray digestOf(Write &&write) {
        SignatureStream signature;
        write(signature.stream());
        return signature.digest();
    }

private:
    // Hands each write on to the digest.
    class Device final : public QIODevice {
    public:
        Device() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
        bool isSequential() const override { return true; }
        Sha256::Hasher hasher;

    protected:
        qint64 readData(char *, qint64) override { return -1; }
        qint64 writeData(const char *data, qint64 size) override {
            hasher.add(data, std::size_t(size));
            return size;
        }
    };

    Device m_device;
    QDataStream m_stream;
};

// What every signature writes of a list of traces, pads or a layer's NPTH holes: the copper fill's and the electrical
// inputs' agree on it, so that an edit the one sees the other sees too.
void writeTracesForSignature(QDataStream &s, const QList<CADTrace> &traces);
void writePadsForSignature(QDataStream &s, const QList<CADPad> &pads);
void writeMechanicalHolesForSignature(QDataStream &s, const QList<MechanicalHole> &holes);
