#pragma once

// Ed25519 signatures with a private key kept in a PEM file. The key is read
// with a size limit, held only for the one signature and never printed.

#include <QByteArray>
#include <QString>

// The 64-byte signature of the message; throws std::runtime_error
// ("registry: ...") when the key cannot be read or used.
QByteArray signWithPemKey(const QString &pemPath, const QByteArray &message);
