import QtQuick
import QtQuick.Controls
import Tarvio.Toolkit

// The page stack that follows Router's requests.
StackView {
    id: stack

    function operation(immediate, animated) {
        return immediate ? StackView.Immediate : animated
    }

    Connections {
        target: Router
        function onPushRequested(page, properties, immediate) {
            stack.push(page, properties, stack.operation(immediate, StackView.PushTransition))
            stack.settleWhenIdle()
        }
        function onReplaceRequested(page, properties, immediate) {
            stack.replace(page, properties, stack.operation(immediate, StackView.ReplaceTransition))
            stack.settleWhenIdle()
        }
        function onReplaceAllRequested(page, properties, immediate) {
            stack.replace(null, page, properties, stack.operation(immediate, StackView.ReplaceTransition))
            stack.settleWhenIdle()
        }
        function onPopRequested(immediate) {
            stack.pop(stack.operation(immediate, StackView.PopTransition))
            stack.settleWhenIdle()
        }
    }

    function settleWhenIdle() {
        if (!busy)
            Router.settle()
    }

    // StackView reports idle before it deletes the pages that left, so the registrations go
    // one turn later: a page never outlives the controller its bindings read.
    onBusyChanged: Qt.callLater(settleWhenIdle) // qmllint disable type
    Component.onCompleted: Router.attachView(true)
    Component.onDestruction: Router.attachView(false)

    Keys.onBackPressed: Router.back()
}
