/*
 * Uses the library ValueTree as the list box's model: row i draws and acts on child i. Every
 * change goes through the same steps: edit the tree, rewrite the whole store with saveLibrary,
 * refresh the list. Changes come from the chooser, addFiles, file drops, removal, row drags and
 * "Treat as" choices. Files get an entry only after admit opens them as a VLFile and accepts them.
 * Most accessors read the list box's last selected row and range-check it against the tree; change
 * messages ask the listener to apply that selection again. Conversion runs two modal dialogs, then
 * a VLFile conversion under a LiveOutputSuspension, and selects the result through selectFilePath.
 */
#include "library/AmbiFileBrowserComponent.h"

#include "app/AppServices.h"
#include "app/Fonts.h"
#include "app/SettingsKeys.h"
#include "library/AmbiConvertDialogComponent.h"
#include "library/AssetLibraryStore.h"
#include "look/EmbeddedImage.h"
#include "media/LiveOutputSuspension.h"
#include "media/VLFile.h"
#include "player/CorrectionFilterForConversion.h"
#include "player/FileExporter.h"

#include <stdexcept>

namespace
{
    const juce::Colour panelColour (0xff313840);
    const juce::Colour listColour (0xff202428);
    const juce::Colour textColour (0xffb8bbbf);
    const juce::Colour accentColour (0xff5c7a91);

    // The busy cursor while files are read, put back on every way out.
    struct ScopedWaitCursor
    {
        ScopedWaitCursor () { juce::MouseCursor::showWaitCursor (); }
        ~ScopedWaitCursor () { juce::MouseCursor::hideWaitCursor (); }
    };

    void setImages (BRImageButton& button, const char* off, const char* hover, const char* on, const char* disabled)
    {
        button.setImages (embeddedImage (off), embeddedImage (hover), embeddedImage (on), embeddedImage (disabled));
    }

    juce::String nameWithoutExtension (const juce::String& path)
    {
        // Builds the File without the absolute-path check, so relative strings from a drop are
        // accepted here.
        return juce::File::createFileWithoutCheckingPath (path).getFileNameWithoutExtension ();
    }

    bool hasWavExtension (const juce::String& path)
    {
        // hasFileExtension ignores case, so ".WAV" also passes.
        return juce::File::createFileWithoutCheckingPath (path).hasFileExtension ("wav");
    }
} // namespace

AmbiFileBrowserComponent::AmbiFileBrowserComponent ()
{
    library = AssetLibraryStore::makeEmptyLibrary ();
    loadLibrary ();

    setImages (addFilesButton, "FileBrowser_AddBtn_OFF_png", "FileBrowser_AddBtn_HOVER_png",
               "FileBrowser_AddBtn_ON_png", "FileBrowser_AddBtn_DIS_png");
    setImages (convertButton, "FileBrowser_ConvertBtn_OFF_png", "FileBrowser_ConvertBtn_HOVER_png",
               "FileBrowser_ConvertBtn_ON_png", "FileBrowser_ConvertBtn_DIS_png");
    // Right of the artwork's icons.
    addFilesButton.setCaption (TRANS ("Add Files..."), uiFont (9.0f, juce::Font::plain), {0, 27, 0, 7},
                               juce::Justification::centredLeft, 1);
    convertButton.setCaption (TRANS ("Convert to Ambisonics B..."), uiFont (9.0f, juce::Font::plain), {0, 27, 0, 7},
                              juce::Justification::centredLeft, 1);
    addFilesButton.onClick = [this] { browseForFiles (); };
    convertButton.onClick = [this] { convertSelected (); };
    addAndMakeVisible (addFilesButton);
    // The convert button stays hidden until selectedRowsChanged finds an Ambisonics A row.
    addChildComponent (convertButton);

    listBox.setRowHeight (rowHeight);
    listBox.setColour (juce::ListBox::backgroundColourId, listColour);
    listBox.setModel (this);
    // selectRow calls back into selectedRowsChanged now that the model is set, so the listener
    // hears of the first row and the convert button's visibility is settled.
    listBox.selectRow (0);
    addAndMakeVisible (listBox);
}

AmbiFileBrowserComponent::~AmbiFileBrowserComponent ()
{
    // Detaches the model, so the list box, destroyed after this body, no longer calls back into
    // this object.
    listBox.setModel (nullptr);
}

//==============================================================================
juce::File AmbiFileBrowserComponent::libraryFile () const
{
    juce::String folder;
    // Settings are read on each call, so a changed "libraryPath" applies to the next load or save;
    // with no user settings the folder stays empty.
    if (auto* settings = getAppProperties ()->getUserSettings ())
        folder = settings->getValue (SettingsKeys::libraryPath, {});
    return AssetLibraryStore::libraryFileIn (folder);
}

void AmbiFileBrowserComponent::loadLibrary ()
{
    library = AssetLibraryStore::load (libraryFile ());
}

bool AmbiFileBrowserComponent::saveLibrary ()
{
    return AssetLibraryStore::save (library, libraryFile ());
}

void AmbiFileBrowserComponent::addFileAsset (const juce::String& path, const juce::String& fileName,
                                             const juce::String& formatName)
{
    // Entries hold "path", "filename" and "format" (the format's name text, not the enum);
    // appending puts the new entry last in the list.
    juce::ValueTree entry (AssetLibraryStore::entryType);
    entry.setProperty ("path", path, nullptr);
    entry.setProperty ("filename", fileName, nullptr);
    entry.setProperty ("format", formatName, nullptr);
    library.appendChild (entry, nullptr);
}

juce::String AmbiFileBrowserComponent::getSelectedFilePath () const
{
    // getLastRowSelected gives -1 when nothing is selected; the upper bound also catches a
    // selection left past the end after the tree shrank.
    const auto row = listBox.getLastRowSelected ();
    if (row < 0 || row >= getNumEntries ())
        return {};
    return library.getChild (row).getProperty ("path").toString ();
}

bool AmbiFileBrowserComponent::isSelectedAmbisonicsA () const
{
    const auto row = listBox.getLastRowSelected ();
    if (row < 0 || row >= getNumEntries ())
        return false;
    return library.getChild (row).getProperty ("format").toString () == formatNames[AmbisonicsA];
}

FormatAssumption AmbiFileBrowserComponent::getSelectedAssumption () const
{
    const auto row = listBox.getLastRowSelected ();
    if (row < 0 || row >= getNumEntries ())
        return {};
    // A missing or unreadable word gives a default FormatAssumption, the unset state.
    return FormatAssumption::fromWord (library.getChild (row).getProperty (assumedProperty).toString ())
        .value_or (FormatAssumption ());
}

bool AmbiFileBrowserComponent::canTreatSelectedAs () const
{
    const auto row = listBox.getLastRowSelected ();
    return row >= 0 && row < getNumEntries () &&
           library.getChild (row).getProperty ("format").toString () == formatNames[Unknown];
}

void AmbiFileBrowserComponent::setSelectedAssumption (const FormatAssumption& choice)
{
    const auto row = listBox.getLastRowSelected ();
    if (row < 0 || row >= getNumEntries ())
        return;
    auto entry = library.getChild (row);
    // An unset choice removes the property, so entries without a choice have no "assumed" at all.
    if (choice.isSet ())
        entry.setProperty (assumedProperty, choice.toWord (), nullptr);
    else
        entry.removeProperty (assumedProperty, nullptr);
    saveLibrary ();
    // Repaints the row so its FORMAT column shows the new choice; the change message then lets the
    // listener reopen the recording.
    listBox.repaintRow (row);
    sendChangeMessage ();
}

juce::String AmbiFileBrowserComponent::formatColumnText (const juce::ValueTree& entry)
{
    if (const auto choice = FormatAssumption::fromWord (entry.getProperty (assumedProperty).toString ()))
        return choice->displayName ();
    // The recorder's format names as written; "Unknown", which names none, in the user's language.
    const auto format = entry.getProperty ("format").toString ();
    // For example, an entry with format formatNames[Unknown] and no "assumed" shows the translated
    // "Unknown"; any other name is shown as stored.
    return format == formatNames[Unknown] ? TRANS ("Unknown") : format;
}

int AmbiFileBrowserComponent::getNumEntries () const
{
    // An invalid tree counts as zero rows, so every row check below also holds for it.
    return library.isValid () ? library.getNumChildren () : 0;
}

//==============================================================================
std::optional<FileFormat> AmbiFileBrowserComponent::admit (const juce::File& file)
{
    try
    {
        // Opening reads the file; a runtime_error from a path that cannot be opened is caught
        // below.
        const VLFile recording (file, false);
        const auto rate = recording.info.sampleRate;
        // The rate must match exactly: 88200 or 44100.5 is refused, as is an unreadable file.
        if (!recording.hasReader () || !(rate == 44100.0 || rate == 48000.0 || rate == 96000.0))
            return std::nullopt;
        return recording.info.format;
    }
    catch (const std::runtime_error&)
    {
        return std::nullopt; // a folder, a missing file, a device: refused like any other
    }
}

void AmbiFileBrowserComponent::browseForFiles ()
{
    // Absolute paths throughout: an outside chooser program may change the working folder.
    juce::FileChooser chooser (TRANS ("Select a file"), {}, "*.wav;*.WAV", true);
    // False when the user cancels; nothing changes.
    if (!chooser.browseForMultipleFilesToOpen ())
        return;
    for (const auto& file : chooser.getResults ())
        addFile (file);
}

bool AmbiFileBrowserComponent::addFile (const juce::File& file)
{
    const auto format = admit (file);
    if (!format)
        return false;
    addFileAsset (file.getFullPathName (), file.getFileNameWithoutExtension (), formatNames[*format]);
    saveLibrary ();
    showAndSelectLastRow ();
    return true;
}

juce::StringArray AmbiFileBrowserComponent::addFiles (const juce::StringArray& paths)
{
    juce::StringArray refusals;
    bool added = false;
    {
        // The wait cursor ends with this block, before the save.
        const ScopedWaitCursor busy;
        for (const auto& path : paths)
        {
            // A relative path becomes the default File, which does not exist, so it is reported as
            // missing instead of resolved against the working folder.
            const juce::File file (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File ());
            if (!file.existsAsFile ())
                refusals.add (path + ": " + TRANS ("the file does not exist"));
            else if (const auto format = admit (file))
            {
                addFileAsset (file.getFullPathName (), file.getFileNameWithoutExtension (), formatNames[*format]);
                added = true;
            }
            else
                refusals.add (path + ": " + TRANS ("not a WAV recording at 44.1, 48 or 96 kHz"));
        }
    }
    // One save and one selection for the whole batch, and none when nothing was admitted.
    if (added)
    {
        saveLibrary ();
        showAndSelectLastRow ();
    }
    return refusals;
}

void AmbiFileBrowserComponent::showAndSelectLastRow ()
{
    listBox.updateContent ();
    // Called only after an append, so last is at least 0.
    const auto last = getNumEntries () - 1;
    listBox.scrollToEnsureRowIsOnscreen (last);
    listBox.selectRow (last);
}

void AmbiFileBrowserComponent::selectFilePath (const juce::String& path)
{
    // The first entry whose stored path string matches exactly wins.
    for (int row = 0; row < getNumEntries (); ++row)
        if (library.getChild (row).getProperty ("path").toString () == path)
        {
            listBox.selectRow (row);
            sendChangeMessage ();
            return;
        }
    // A path that is not listed is added when admitted, which selects the new row. When it is
    // refused, the selection stays as it was, yet the listener is still told.
    addFile (juce::File (path));
    sendChangeMessage ();
}

//==============================================================================
void AmbiFileBrowserComponent::removeRow (int row)
{
    if (row >= 0 && row < getNumEntries ())
        library.removeChild (row, nullptr);
    saveLibrary ();
    listBox.updateContent ();
    sendChangeMessage ();
}

void AmbiFileBrowserComponent::deleteKeyPressed (int)
{
    // For example, with three rows and row 2 selected, removal leaves two, so row 1 takes the
    // selection.
    const auto row = listBox.getLastRowSelected ();
    removeRow (row);
    // The row that moved up into the place is selected by itself; the bottom row has none, so the one above it
    // takes the selection rather than leaving nothing selected while entries remain.
    if (row >= getNumEntries () && getNumEntries () > 0)
        listBox.selectRow (getNumEntries () - 1);
}

void AmbiFileBrowserComponent::removeSelected ()
{
    const auto row = listBox.getLastRowSelected ();
    removeRow (row);
    // Row 0 or no selection (-1) selects row 0; row 3 selects row 2.
    if (getNumEntries () > 0)
        listBox.selectRow (row < 1 ? 0 : row - 1);
}

juce::PopupMenu AmbiFileBrowserComponent::createRowMenu ()
{
    juce::PopupMenu menu;
    // The menu uses this component's look and feel.
    menu.setLookAndFeel (&getLookAndFeel ());
    menu.addItem (removeItemId, TRANS ("Remove from list"));
    // The command manager decides whether this item is enabled and runs it.
    menu.addCommandItem (getCommandManager (), fileInfoCommandId, TRANS ("File Info"));
    // Enabled only when the selected row is an Ambisonics A recording.
    menu.addItem (convertItemId, TRANS ("Convert to Ambisonics B..."), isSelectedAmbisonicsA ());

    // What a recording that nothing identifies holds, in the user's words.
    juce::PopupMenu treatAs;
    int count = 0;
    // all reports through count how many choices it returned.
    const auto* choices = FormatAssumption::all (count);
    const auto current = getSelectedAssumption ();
    for (int i = 0; i < count; ++i)
    {
        const auto& c = choices[i];
        const auto text =
            c.kind == FormatAssumption::Kind::aFormat
                ? TRANS ("A-format, <position>").replace ("<position>", TRANS (micPositionNames[(int)c.micPosition]))
                : c.displayName (); // convention names, as the FORMAT column shows them
        // IDs run up from firstTreatAsItemId, and applyTreatAsItem subtracts it to find the
        // choice. They stay clear of "Not set" only while count is under 100. The stored choice is
        // ticked.
        treatAs.addItem (firstTreatAsItemId + i, text, true, current.isSet () && current == c);
    }
    treatAs.addSeparator ();
    // Enabled only when a choice is stored; ticked when none is.
    treatAs.addItem (clearTreatAsItemId, TRANS ("Not set"), current.isSet (), !current.isSet ());
    // The submenu is enabled only for rows whose format is "Unknown".
    menu.addSubMenu (TRANS ("Treat as"), treatAs, canTreatSelectedAs ());
    return menu;
}

void AmbiFileBrowserComponent::listBoxItemClicked (int, const juce::MouseEvent& e)
{
    // Left clicks are left to the list box's own selection handling.
    if (!e.mods.isRightButtonDown ())
        return;
    // The menu is asynchronous, so the component may be gone when it closes, hence the
    // SafePointer. Dismissing it gives 0, which matches no branch.
    createRowMenu ().showMenuAsync (juce::PopupMenu::Options ().withMousePosition (),
                                    [safe = juce::Component::SafePointer<AmbiFileBrowserComponent> (this)] (int result)
                                    {
                                        if (safe == nullptr)
                                            return;
                                        if (result == removeItemId)
                                            safe->removeSelected ();
                                        else if (result == convertItemId)
                                            safe->convertSelected ();
                                        else if (result == clearTreatAsItemId)
                                            safe->setSelectedAssumption ({});
                                        else if (result >= firstTreatAsItemId && result < clearTreatAsItemId)
                                            safe->applyTreatAsItem (result);
                                    });
}

void AmbiFileBrowserComponent::selectedRowsChanged (int)
{
    sendChangeMessage ();
    // Every selection change notifies the listener; the convert button shows only for Ambisonics A
    // rows.
    convertButton.setVisible (isSelectedAmbisonicsA ());
}

//==============================================================================
void AmbiFileBrowserComponent::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);
    g.setColour (listColour);
    g.fillRect (0, headerHeight, getWidth (), getHeight () - 96);
    g.setColour (textColour);
    g.setFont (uiFont (14.0f, juce::Font::bold));
    g.drawText (TRANS ("NAME"), 29, 0, 128, headerHeight, juce::Justification::centredLeft, false);
    g.drawText (TRANS ("FORMAT"), formatColumnX, 0, formatColumnWidth, headerHeight, juce::Justification::centredLeft,
                false);
}

void AmbiFileBrowserComponent::paintOverChildren (juce::Graphics& g)
{
    // The accent outline is drawn over the children only while files are dragged over the
    // component.
    if (!isFileDragOver)
        return;
    g.setColour (accentColour);
    g.drawRect (getLocalBounds (), 2);
}

AmbiFileBrowserComponent::Layout AmbiFileBrowserComponent::layoutFor (int width, int height)
{
    // For example, height 600 gives a list from y 32 to 488, "Add Files..." at y 496 and the
    // convert button at y 556.
    const juce::Rectangle<int> list (0, headerHeight, width, height - 144);
    const juce::Rectangle<int> addFiles (16, list.getBottom () + 8, 108, 28);
    return {list, addFiles, {16, addFiles.getBottom () + 32, 210, 28}};
}

void AmbiFileBrowserComponent::resized ()
{
    const auto layout = layoutFor (getWidth (), getHeight ());
    listBox.setBounds (layout.list);
    addFilesButton.setBounds (layout.addFilesButton);
    convertButton.setBounds (layout.convertButton);
}

int AmbiFileBrowserComponent::getNumRows ()
{
    return getNumEntries ();
}

void AmbiFileBrowserComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // Returns early for rows past the tree, so nothing reads a child that is not there.
    if (row < 0 || row >= getNumEntries ())
        return;
    if (rowIsSelected)
        g.fillAll (accentColour);

    const auto entry = library.getChild (row);
    g.setColour (rowIsSelected ? juce::Colours::white : textColour);
    g.setFont (gothicFont (14.0f, juce::Font::plain));
    g.drawText (entry.getProperty ("filename").toString (), nameColumnX, 0, nameColumnWidth, height,
                juce::Justification::centredLeft, true);
    g.drawText (formatColumnText (entry), formatColumnX, 0, formatColumnWidth, height, juce::Justification::centredLeft,
                true);

    // While a row is dragged, a line marks the insertion point: at the bottom of the row before
    // it, or at the top of row 0 for index 0.
    if (!isDraggingItem)
        return;
    g.setColour (accentColour);
    if (dropInsertIndex == row + 1)
        g.fillRect (0, height - 3, width, 2);
    else if (dropInsertIndex == 0 && row == 0)
        g.fillRect (0, 0, width, 2);
}

//==============================================================================
juce::var AmbiFileBrowserComponent::getDragSourceDescription (const juce::SparseSet<int>&)
{
    // Every row drag carries the same string; isInterestedInDragSource accepts only drags with it.
    return rowDragDescription;
}

bool AmbiFileBrowserComponent::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString () == rowDragDescription;
}

int AmbiFileBrowserComponent::insertionIndexAt (juce::Point<int> pos) const
{
    // Converts from this component's coordinates into the list box's.
    const auto inList = pos - listBox.getPosition ();
    if (inList.x < 0 || inList.x >= listBox.getWidth ())
        return -1;
    // The row boundary nearest the pointer, in the scrolled list; above the first row (over the header) is the top.
    const auto scrolled = listBox.getViewport () != nullptr ? listBox.getViewport ()->getViewPositionY () : 0;
    const auto y = juce::jmax (0, scrolled + inList.y);
    // For example, with no scroll and inList.y 40, (40 + 14) / 28 = 1 gives the boundary between
    // rows 0 and 1; y 13 gives 0. The result is clamped to 0..count, and the header's negative y
    // becomes 0.
    return juce::jlimit (0, getNumEntries (), (y + rowHeight / 2) / rowHeight);
}

void AmbiFileBrowserComponent::itemDragEnter (const SourceDetails& details)
{
    isDraggingItem = true;
    dropInsertIndex = insertionIndexAt (details.localPosition);
    repaint ();
    listBox.repaint ();
}

void AmbiFileBrowserComponent::itemDragMove (const SourceDetails& details)
{
    const auto index = insertionIndexAt (details.localPosition);
    // Repaints only when the boundary changes, not on every mouse move.
    if (index == dropInsertIndex)
        return;
    dropInsertIndex = index;
    repaint ();
    listBox.repaint ();
}

void AmbiFileBrowserComponent::itemDragExit (const SourceDetails&)
{
    isDraggingItem = false;
    dropInsertIndex = -1;
    repaint ();
    listBox.repaint ();
}

void AmbiFileBrowserComponent::itemDropped (const SourceDetails&)
{
    // The dragged row is the selected one, since dragging starts from the row under the pointer.
    const auto source = listBox.getLastRowSelected ();
    auto target = dropInsertIndex;
    // The indices shift once the source leaves its place: moving row 0 to boundary 3 lands at
    // index 2.
    if (source < target)
        --target;
    library.moveChild (source, target, nullptr);
    isDraggingItem = false;
    dropInsertIndex = -1;
    saveLibrary ();
    listBox.updateContent ();
    // Selects the moved row at its new place.
    listBox.selectRow (target);
    repaint ();
    listBox.repaint ();
}

//==============================================================================
bool AmbiFileBrowserComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Every dragged path must end in ".wav"; an empty list passes.
    for (const auto& path : files)
        if (!hasWavExtension (path))
            return false;
    return true;
}

void AmbiFileBrowserComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    isFileDragOver = true;
    repaint ();
}

// Nothing to update while moving, since the outline covers the whole component.
void AmbiFileBrowserComponent::fileDragMove (const juce::StringArray&, int, int) {}

void AmbiFileBrowserComponent::fileDragExit (const juce::StringArray&)
{
    isFileDragOver = false;
    repaint ();
}

void AmbiFileBrowserComponent::filesDropped (const juce::StringArray& files, int, int)
{
    bool added = false;
    {
        const ScopedWaitCursor busy;
        for (const auto& path : files)
        {
            // Files that are not WAV, and files admit refuses, are skipped without a message,
            // unlike in addFiles.
            if (!hasWavExtension (path))
                continue;
            const juce::File file = juce::File::createFileWithoutCheckingPath (path);
            if (const auto format = admit (file))
            {
                // The dropped path string is stored as given.
                addFileAsset (path, nameWithoutExtension (path), formatNames[*format]);
                added = true;
            }
        }
    }
    isFileDragOver = false;
    if (added)
    {
        saveLibrary ();
        showAndSelectLastRow ();
    }
    repaint ();
}

//==============================================================================
void AmbiFileBrowserComponent::convertSelected ()
{
    // Ownership of the new dialog passes to its window.
    const auto choice = AmbiConvertDialogComponent::showConvertDialog (new AmbiConvertDialogComponent ());
    if (choice == AmbiConvertDialogComponent::resultCancelled)
        return;

    // Playback stays silent until the flow ends, whichever way it ends.
    const LiveOutputSuspension silence;

    const auto sourcePath = getSelectedFilePath ();
    // A relative or missing source opens nothing; the listener is told instead.
    if (!juce::File::isAbsolutePath (sourcePath) || !juce::File (sourcePath).existsAsFile ())
    {
        sendChangeMessage (); // the main component shows the missing-file page
        return;
    }
    const juce::File source (sourcePath);

    const auto target = choice == AmbiConvertDialogComponent::resultAmbiX ? AmbiX : FuMa;
    // With the extension, as EXPORT suggests: the save dialog's overwrite warning then sees the file it writes.
    const auto name = source.getFileNameWithoutExtension () + (target == AmbiX ? "_Ambix.wav" : "_FuMa.wav");
    const auto folder = libraryFile ().getParentDirectory ();
    // When libraryFile gives the default File, the file is suggested beside the source instead.
    const auto suggested =
        (libraryFile () == juce::File () ? source.getParentDirectory () : folder).getChildFile (name);

    juce::FileChooser chooser (TRANS ("Save"), suggested, "*.wav;*.WAV", true);
    // true asks the chooser to warn before overwriting.
    if (!chooser.browseForFileToSave (true))
        return;
    // Appends ".wav" when the chosen name lacks it.
    const auto dest = FileExporter::withWavExtension (chooser.getResult ());

    // juce::File equality follows the file system's case rule.
    if (dest == source)
    {
        // Refuses to write over the recording being read.
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Unable to export"),
                                                TRANS ("File in use. Please save the file with a different name."));
        return;
    }

    bool converted = false;
    try
    {
        VLFile recording (source, false);
        // An unreadable source ends the flow without a message.
        if (!recording.hasReader ())
            return;
        // Passes the correction filter value read at this moment.
        converted = recording.convertTo (dest, target, correctionFilterForConversion.load ());
    }
    catch (const std::runtime_error&)
    {
        return; // the file went away between the check and the opening
    }

    if (!converted)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Unable to export"),
                                                TRANS ("The converted file could not be written."));
        return;
    }
    // The new row, selected and opened, is what tells the user the conversion is done. A file that replaced
    // one already listed selects that row instead of listing it twice.
    selectFilePath (dest.getFullPathName ());
}

void AmbiFileBrowserComponent::applyTreatAsItem (int itemId)
{
    int count = 0;
    const auto* choices = FormatAssumption::all (count);
    // Reverses the ID scheme of createRowMenu; IDs outside the choices are ignored.
    const auto index = itemId - firstTreatAsItemId;
    if (index >= 0 && index < count)
        setSelectedAssumption (choices[index]);
}
