#include "common/utils/Connectivity.h"

#include <QNetworkInformation>

// Maps the reachability and transport medium that QNetworkInformation reports onto one
// ConnectivityKind, returned as a one-element list.
QList<ConnectivityKind> connectivityKinds(const QNetworkInformation* connectivity) {
    // A null backend and Disconnected both give None; every other reachability level goes on to
    // the medium.
    if (!connectivity ||
        connectivity->reachability() == QNetworkInformation::Reachability::Disconnected)
        return {ConnectivityKind::None};
    switch (connectivity->transportMedium()) {
        case QNetworkInformation::TransportMedium::Cellular:
            return {ConnectivityKind::Mobile};
        case QNetworkInformation::TransportMedium::WiFi:
            return {ConnectivityKind::Wifi};
        case QNetworkInformation::TransportMedium::Ethernet:
            return {ConnectivityKind::Ethernet};
        case QNetworkInformation::TransportMedium::Bluetooth:
            return {ConnectivityKind::Bluetooth};
        // Unknown falls through to Other.
        case QNetworkInformation::TransportMedium::Unknown:
            break;
    }
    return {ConnectivityKind::Other};
}
