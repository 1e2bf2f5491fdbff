// Dialogs of the GTK backend: message boxes, the text input box, the folder picker and the
// save-file chooser. Each is built on the toolkit thread and answers through its "response"
// signal, without a nested main loop; the calling thread waits for the answer.
#include "backend.h"
#include "core.h"
#include "dialog_logic.h"
#include "system.h"
#include "ui_thread.h"
#include "window.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace plat::gtk {

namespace {

// The answer of one dialog, handed from the toolkit thread to the waiting caller. If the
// dialog goes away without answering, the caller gets `fallback`.
template <class R>
class Reply {
public:
    explicit Reply(R fallback) : fallback_(std::move(fallback)) {}
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply() { answer(std::move(fallback_)); }

    std::future<R> future() { return promise_.get_future(); }
    void answer(R value)
    {
        if (answered_) return;
        answered_ = true;
        promise_.set_value(std::move(value));
    }

private:
    std::promise<R> promise_;
    R fallback_;
    bool answered_ = false;
};

template <class R>
using ReplyPtr = std::shared_ptr<Reply<R>>;

// Connects `handler` to the "response" signal of `object`, keeping `reply` alive for as long
// as the object exists.
template <class R>
void on_response(gpointer object, GCallback handler, const ReplyPtr<R>& reply)
{
    auto held = std::make_unique<ReplyPtr<R>>(reply);
    g_signal_connect_data(
        object, "response", handler, held.release(),
        [](gpointer data, GClosure*) { std::unique_ptr<ReplyPtr<R>>(static_cast<ReplyPtr<R>*>(data)); },
        GConnectFlags(0));
}

template <class R>
Reply<R>& reply_of(gpointer data)
{
    return **static_cast<ReplyPtr<R>*>(data);
}

// Runs `build` on the toolkit thread and waits for the reply it arranges.
template <class R, class Build>
R ask(R fallback, Build build)
{
    auto reply = std::make_shared<Reply<R>>(std::move(fallback));
    std::future<R> answer = reply->future();
    ui().post([reply, build = std::move(build)]() mutable { build(reply); });
    return answer.get();
}

Answer answer_of(gint response)
{
    if (response == GTK_RESPONSE_OK || response == GTK_RESPONSE_ACCEPT) return Answer::ok;
    if (response == GTK_RESPONSE_CANCEL) return Answer::cancel;
    return Answer::closed;
}

GtkMessageType message_type(unsigned style)
{
    switch (box_icon(style)) {
    case BoxIcon::error: return GTK_MESSAGE_ERROR;
    case BoxIcon::question: return GTK_MESSAGE_QUESTION;
    case BoxIcon::warning: return GTK_MESSAGE_WARNING;
    case BoxIcon::information: return GTK_MESSAGE_INFO;
    case BoxIcon::none: break;
    }
    return GTK_MESSAGE_OTHER;
}

const char* icon_name(unsigned style)
{
    switch (box_icon(style)) {
    case BoxIcon::error: return "dialog-error";
    case BoxIcon::question: return "dialog-question";
    case BoxIcon::warning: return "dialog-warning";
    case BoxIcon::information: return "dialog-information";
    case BoxIcon::none: break;
    }
    return nullptr;
}

// GTK 3 message dialogs show no picture for their type on their own; the box gets the
// error or warning picture explicitly.
void set_box_icon(GtkWidget* dialog, unsigned style)
{
    const char* name = icon_name(style);
    if (name == nullptr) return;
    GtkWidget* image = gtk_image_new_from_icon_name(name, GTK_ICON_SIZE_DIALOG);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

struct BoxResponse {
    static void on(GtkDialog* dialog, gint response, gpointer data)
    {
        auto style = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(dialog), "qirn-style"));
        reply_of<int>(data).answer(box_result(answer_of(response), style));
        gtk_widget_destroy(GTK_WIDGET(dialog));
    }
};

void show_message_box(const ReplyPtr<int>& reply, const std::string& text, const std::string& caption,
                      unsigned style)
{
    GtkWidget* dialog = gtk_message_dialog_new(game_window(), GtkDialogFlags(0), message_type(style),
                                               GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    set_box_icon(dialog, style);
    if (box_has_cancel(style)) gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    g_object_set_data(G_OBJECT(dialog), "qirn-style", GUINT_TO_POINTER(style));
    on_response(dialog, G_CALLBACK(BoxResponse::on), reply);
    gtk_widget_show_all(dialog);
    // OK has the focus, so Return answers OK as on the other platforms.
    gtk_widget_grab_focus(ok);
    gtk_window_present(GTK_WINDOW(dialog));
}

struct InputResult {
    bool ok = false;
    std::string text;
};

struct InputResponse {
    static void on(GtkDialog* dialog, gint response, gpointer data)
    {
        InputResult result;
        if (answer_of(response) == Answer::ok) {
            auto* entry = GTK_ENTRY(g_object_get_data(G_OBJECT(dialog), "qirn-entry"));
            auto max_bytes = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(dialog), "qirn-max"));
            result.ok = true;
            result.text = truncate_utf8(gtk_entry_get_text(entry), max_bytes);
        }
        reply_of<InputResult>(data).answer(std::move(result));
        gtk_widget_destroy(GTK_WIDGET(dialog));
    }
};

struct InputRequest {
    int maxcount;
    std::string prompt, title, default_text;
    int width;
    bool only_ok;
};

void show_input_box(const ReplyPtr<InputResult>& reply, const InputRequest& request)
{
    GtkWidget* dialog = gtk_dialog_new();
    GtkWindow* window = GTK_WINDOW(dialog);
    gtk_window_set_title(window, request.title.empty() ? "Qirn" : request.title.c_str());
    if (GtkWindow* parent = game_window()) gtk_window_set_transient_for(window, parent);
    gtk_window_set_resizable(window, FALSE);
    if (request.width > 0) gtk_window_set_default_size(window, request.width, -1);

    GtkWidget* box = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(box), 8);
    gtk_box_set_spacing(GTK_BOX(box), 6);
    GtkWidget* label = gtk_label_new(request.prompt.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    GtkWidget* entry = gtk_entry_new();
    int max_bytes = request.maxcount > 1 ? request.maxcount - 1 : 0;
    // The entry counts characters; the byte limit is applied to the answer.
    gtk_entry_set_max_length(GTK_ENTRY(entry), std::min(max_bytes, 65535));
    gtk_entry_set_text(GTK_ENTRY(entry), truncate_utf8(request.default_text, max_bytes).c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);

    if (!request.only_ok) gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    g_object_set_data(G_OBJECT(dialog), "qirn-entry", entry);
    g_object_set_data(G_OBJECT(dialog), "qirn-max", GUINT_TO_POINTER(static_cast<unsigned>(max_bytes)));
    on_response(dialog, G_CALLBACK(InputResponse::on), reply);
    gtk_widget_show_all(dialog);
    gtk_widget_grab_focus(entry);
    gtk_window_present(window);
}

// The file name a native chooser reports, or "" when it has none on the local file system.
std::string chosen_file(GtkFileChooser* chooser)
{
    std::string path;
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
        path = name;
        g_free(name);
    }
    return path;
}

// The choosers open in the home folder rather than in the list of recent files, where a
// folder cannot be chosen at once.
void start_in_home(GtkFileChooser* chooser)
{
    if (const gchar* home = g_get_home_dir()) gtk_file_chooser_set_current_folder(chooser, home);
}

struct ChooserResponse {
    static void on(GtkNativeDialog* dialog, gint response, gpointer data)
    {
        std::string path;
        if (answer_of(response) == Answer::ok) path = chosen_file(GTK_FILE_CHOOSER(dialog));
        reply_of<std::string>(data).answer(std::move(path));
        g_object_unref(dialog);
    }
};

void show_folder_picker(const ReplyPtr<std::string>& reply)
{
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        "Select Folder", game_window(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
    start_in_home(GTK_FILE_CHOOSER(chooser));
    on_response(chooser, G_CALLBACK(ChooserResponse::on), reply);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void show_save_chooser(const ReplyPtr<std::string>& reply, const std::vector<FileFilter>& filters)
{
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        "Save As", game_window(), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    // An existing file is taken without a question.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), FALSE);
    for (const FileFilter& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const std::string& pattern : f.patterns)
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    }
    start_in_home(GTK_FILE_CHOOSER(chooser));
    on_response(chooser, G_CALLBACK(ChooserResponse::on), reply);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

}  // namespace plat::gtk

namespace plat::backend {

int message_box(std::string_view text, std::string_view caption, unsigned style)
{
    using namespace plat::gtk;
    if (!ui().start()) {
        // No display to show it on: keep the message where it can still be read.
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                     static_cast<int>(text.size()), text.data());
        return 0;
    }
    return ask<int>(box_result(Answer::closed, style),
                    [text = std::string(text), caption = std::string(caption), style](auto& reply) {
                        show_message_box(reply, text, caption, style);
                    });
}

std::string pick_folder(sys::PickerVariant variant)
{
    using namespace plat::gtk;
    if (!ui().start()) {
        if (variant == sys::PickerVariant::game)
            std::fprintf(stderr, "Failed to create file dialog: no display\n");
        return {};
    }
    return ask<std::string>({}, [](auto& reply) { show_folder_picker(reply); });
}

std::string save_file_name(std::string_view filter, const std::string& default_extension)
{
    using namespace plat::gtk;
    if (!ui().start()) return {};
    std::string path = ask<std::string>(
        {}, [filters = parse_filter(filter)](auto& reply) { show_save_chooser(reply, filters); });
    if (path.empty()) return {};
    path = with_default_extension(path, default_extension);
    // Only the file's folder has to exist.
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::path(path).parent_path(), error)) return {};
    return path;
}

bool input_box(std::string& text, int maxcount, std::string_view prompt, std::string_view title,
               std::string_view default_text, int width, int /*height*/, bool only_ok)
{
    using namespace plat::gtk;
    if (!ui().start()) return false;
    InputRequest request{maxcount, std::string(prompt), std::string(title), std::string(default_text), width,
                         only_ok};
    InputResult result = ask<InputResult>({}, [request](auto& reply) { show_input_box(reply, request); });
    if (result.ok) text = std::move(result.text);
    return result.ok;
}

}  // namespace plat::backend
