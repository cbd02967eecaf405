#pragma once

#include <QList>

class QNetworkInformation;

enum class ConnectivityKind { None, Wifi, Ethernet, Mobile, Bluetooth, Other };

// The connections the backend reports; None without a backend or when it says disconnected.
QList<ConnectivityKind> connectivityKinds(const QNetworkInformation* connectivity);
