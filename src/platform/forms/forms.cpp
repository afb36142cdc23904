#include "platform/forms/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace forms {

namespace {

struct Entry {
    QString name;  // as registered
    Factory factory;
};

// Keyed by the lower-case name: form names, like the old runtime's, are case-blind.
QHash<QString, Entry>& factories() {
    static QHash<QString, Entry> f;
    return f;
}

QHash<QString, QPointer<Form>>& instances() {
    static QHash<QString, QPointer<Form>> i;
    return i;
}

bool& quitWhenLastUnloaded() {
    static bool on = true;
    return on;
}

QString keyOf(const QString& name) { return name.toLower(); }

// Checked once control returns to the event loop, so a handler that unloads the last form and shows
// another (or the same one anew) keeps the program running.
void scheduleQuitCheck() {
    if (!quitWhenLastUnloaded() || !QCoreApplication::instance())
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (quitWhenLastUnloaded() && loadedNames().isEmpty())
            QCoreApplication::quit();
    });
}

}  // namespace

Form::Form(QWidget* parent) : QWidget(parent) {}

Form::~Form() {
    // Destroyed without unload (by its owner or at exit): keep the registry from pointing at it.
    auto& inst = instances();
    for (auto it = inst.begin(); it != inst.end();) {
        if (it.value().isNull() || it.value().data() == this)
            it = inst.erase(it);
        else
            ++it;
    }
}

QString Form::formName() const {
    if (!name_.isEmpty())
        return name_;
    const QString cls = QString::fromLatin1(metaObject()->className());
    auto it = factories().constFind(keyOf(cls));
    return it == factories().constEnd() ? cls : it->name;
}

void Form::centre() {
    if (!isWindow())
        return;
    QScreen* s = screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(s->availableGeometry().center());
    move(frame.topLeft());
}

void Form::closeEvent(QCloseEvent* e) {
    if (unloading_) {
        e->accept();
        return;
    }
    // The user closed the window: that unloads the form, as unload() would.
    const QString name = formName();
    if (forms::find(name) == this) {
        forms::unload(name);
    } else {
        unloading_ = true;
        Form_Unload();
    }
    e->accept();
}

bool Form::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate)
        centre();
    return QWidget::event(e);
}

bool registerForm(const QString& name, Factory factory) {
    factories().insert(keyOf(name), Entry{name, std::move(factory)});
    return true;
}

bool isRegistered(const QString& name) { return factories().contains(keyOf(name)); }

QStringList registeredNames() {
    QStringList out;
    for (const auto& e : std::as_const(factories()))
        out.append(e.name);
    out.sort(Qt::CaseInsensitive);
    return out;
}

Form* find(const QString& name) {
    auto it = instances().constFind(keyOf(name));
    if (it == instances().constEnd())
        return nullptr;
    return it->data();
}

bool isLoaded(const QString& name) { return find(name) != nullptr; }

Form* load(const QString& name) {
    if (Form* f = find(name))
        return f;
    auto it = factories().constFind(keyOf(name));
    if (it == factories().constEnd())
        return nullptr;
    QPointer<Form> f = it->factory();
    if (!f)
        return nullptr;
    f->name_ = it->name;
    // Registered before its load routine runs, so code there that asks for the form gets this one.
    instances().insert(keyOf(name), f);
    f->Form_Load();
    // The load routine may have unloaded the form again.
    if (!f || find(name) != f.data())
        return nullptr;
    return f;
}

Form* show(const QString& name) {
    const bool wasLoaded = isLoaded(name);
    QPointer<Form> f = load(name);
    if (!f)
        return nullptr;
    if (!wasLoaded)
        f->centre();
    f->show();
    if (!f)
        return nullptr;
    if (f->isMinimized())
        f->showNormal();
    f->raise();
    f->activateWindow();
    return f;
}

void unload(const QString& name) {
    Form* f = find(name);
    // Unloading already (its unload routine asked for it again): nothing more to do.
    if (!f || f->unloading_)
        return;
    QPointer<Form> guard = f;
    f->unloading_ = true;
    f->Form_Unload();
    instances().remove(keyOf(name));
    if (guard) {
        guard->close();
        if (guard) {
            guard->hide();
            // Forms are often unloaded from inside their own code (an "Esci" click, the close event,
            // a key press in a grid); deleting one there would pull the widget out from under the code
            // still running in it. It has left the registry and is hidden already, so nothing finds or
            // sees it until the event loop deletes it.
            guard->deleteLater();
        }
    }
    scheduleQuitCheck();
}

void unloadAll() {
    // Unloading one form may unload or show others: take the names one at a time.
    for (int guard = 0; guard < 1000; ++guard) {
        const QStringList names = loadedNames();
        if (names.isEmpty())
            break;
        unload(names.first());
    }
}

QStringList loadedNames() {
    QStringList out;
    for (auto it = instances().cbegin(); it != instances().cend(); ++it)
        if (it.value())
            out.append(factories().value(it.key(), Entry{it.value()->formName(), {}}).name);
    out.sort(Qt::CaseInsensitive);
    return out;
}

void setQuitWhenLastUnloaded(bool on) { quitWhenLastUnloaded() = on; }

}  // namespace forms
