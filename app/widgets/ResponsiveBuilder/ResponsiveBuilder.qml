import QtQuick
import Tarvio

// Builds the mobile, tablet or desktop layout for the width it is given.
Loader {
    property Component mobile
    property Component tablet
    property Component desktop
    readonly property int layout: ScreenLayout.forWidth(width)

    sourceComponent: layout === ScreenLayout.Desktop ? desktop
                   : layout === ScreenLayout.Tablet ? tablet : mobile
}
