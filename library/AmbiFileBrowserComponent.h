#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "library/FileListCommands.h"
#include "look/BRImageButton.h"
#include "media/FileFormat.h"
#include "media/FormatAssumption.h"

#include <optional>

/** The file list on the left of the main window: one row per library entry (name and format), the "Add Files..."
    and "Convert to Ambisonics B..." buttons, files added through a chooser or dropped from a file manager, rows
    reordered by dragging, removed with Delete or the right-click menu.

    The library is one juce::ValueTree ("AssetLibrary" of "FileAsset" entries; row i is child i), read from
    "Assets.db" in the "libraryPath" folder at construction and rewritten after every change.

    Its one listener (the main component) hears a change message whenever the selection should be applied (the
    selection changed, a row was removed, a conversion found its source missing) and then asks for
    getSelectedFilePath. Message thread only. */
class AmbiFileBrowserComponent final : public juce::Component,
                                       public juce::ListBoxModel,
                                       public juce::DragAndDropTarget,
                                       public juce::DragAndDropContainer,
                                       public juce::FileDragAndDropTarget,
                                       public juce::ChangeBroadcaster
{
public:
    static constexpr int rowHeight = 28;    // pixels
    static constexpr int headerHeight = 32; // pixels above the list
    static constexpr const char* rowDragDescription = "AmbisonicsBrowserItem";
    /** Where a row draws the file's name and its format (x and width in pixels from the row's left). */
    static constexpr int nameColumnX = 24, nameColumnWidth = 128, formatColumnX = 158, formatColumnWidth = 100;

    /** Where the children sit in a browser of the given size (pixels, relative to it). */
    struct Layout
    {
        juce::Rectangle<int> list, addFilesButton, convertButton;
    };
    static Layout layoutFor (int width, int height);

    /** Right-click menu item IDs; the file-info item is the main component's command. */
    enum MenuItemIds
    {
        removeItemId = 1,
        fileInfoCommandId = FileListCommands::showFileInfo,
        convertItemId = 3,
        /** "Treat as" submenu: the choices of FormatAssumption::all from this ID on, then "Not set". */
        firstTreatAsItemId = 100,
        clearTreatAsItemId = 199
    };
    /** Property of a library entry holding the user's "Treat as" choice (a FormatAssumption word); absent when
        none was made. Older builds ignore it. */
    static constexpr const char* assumedProperty = "assumed";

    AmbiFileBrowserComponent ();
    ~AmbiFileBrowserComponent () override;

    // The store.
    /** Reads the library from "Assets.db" of the current "libraryPath" (see AssetLibraryStore::load). */
    void loadLibrary ();
    /** Writes the whole library to "Assets.db" of the current "libraryPath"; false when it could not. */
    bool saveLibrary ();
    /** Appends an entry (does not save). */
    void addFileAsset (const juce::String& path, const juce::String& fileName, const juce::String& formatName);
    /** The "path" of the last selected row; empty when nothing is selected. */
    juce::String getSelectedFilePath () const;

    /** Whether the last selected row's format is "Ambisonics A". */
    bool isSelectedAmbisonicsA () const;

    /** The "Treat as" choice stored with the last selected row (none when nothing is selected or none was made). */
    FormatAssumption getSelectedAssumption () const;
    /** Whether the last selected row can be given a "Treat as" choice: a recording nothing identified ("Unknown"). */
    bool canTreatSelectedAs () const;
    /** Stores choice (none clears it) with the last selected row, saves the library and tells the listener, which
        opens the recording again with it. */
    void setSelectedAssumption (const FormatAssumption& choice);
    /** The text of the FORMAT column for an entry: its "Treat as" choice when it has one, else its format. */
    static juce::String formatColumnText (const juce::ValueTree& entry);

    /** The format of a recording the library admits: a readable WAV at exactly 44.1, 48 or 96 kHz. Nothing for
        anything else, folders and missing files included. Opens and reads the file. */
    static std::optional<FileFormat> admit (const juce::File& file);

    /** Opens the file chooser (several files) and adds each chosen file with addFile. Runs a modal loop. */
    void browseForFiles ();
    /** Adds the file when admitted: saves, shows and selects its new last row. False when refused. */
    bool addFile (const juce::File& file);
    /** Adds every admitted file among paths (absolute paths from the desktop, untrusted), saves once and selects
        the last one added. Returns one line per refused path, naming it and why. */
    juce::StringArray addFiles (const juce::StringArray& paths);
    /** Removes the last selected row, then selects row 0 when that was row 0, else the row before it. */
    void removeSelected ();
    /** Converts the selected A-format entry to B-format: asks for the convention and the destination (".wav"
        appended when the name lacks it), then lists the converted file and selects it. Modal. */
    void convertSelected ();

    /** Selects the first row holding path (adding the file when no row does and it is admitted) and tells the
        listener even when the row was selected already. */
    void selectFilePath (const juce::String& path);

    /** Where a row dragged to pos (relative to this component) would be inserted: the row boundary nearest the
        pointer in the scrolled list (0 = before the first row, also over the header); -1 outside the list's
        width. */
    int insertionIndexAt (juce::Point<int> pos) const;

    /** The right-click menu for the current selection. */
    juce::PopupMenu createRowMenu ();

    const juce::ValueTree& getLibrary () const noexcept { return library; }
    juce::ListBox& getListBox () noexcept { return listBox; }
    BRImageButton& getAddFilesButton () noexcept { return addFilesButton; }
    BRImageButton& getConvertButton () noexcept { return convertButton; }
    bool isShowingFileDragOutline () const noexcept { return isFileDragOver; }
    int getDropInsertIndex () const noexcept { return dropInsertIndex; }

    // juce::Component
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized () override;

    // juce::ListBoxModel
    int getNumRows () override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) override;

    // juce::DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    int getNumEntries () const;
    juce::File libraryFile () const;
    void removeRow (int row);
    void showAndSelectLastRow ();
    /** Stores the "Treat as" choice of a menu item ID. */
    void applyTreatAsItem (int itemId);

    bool isDraggingItem = false;
    bool isFileDragOver = false;
    int dropInsertIndex = -1;
    juce::ListBox listBox;
    juce::ValueTree library;
    BRImageButton addFilesButton;
    BRImageButton convertButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmbiFileBrowserComponent)
};
