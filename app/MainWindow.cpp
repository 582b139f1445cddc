#include "app/MainWindow.h"
#include "app/AppServices.h"

MainWindow::MainWindow (const juce::String& title)
    : DocumentWindow (title, juce::Colour (backgroundColour), DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (false);
    setResizable (true, true);
    setResizeLimits (1024, 700, 10000, 10000);
    centreWithSize (1024, 700);
    setVisible (true);
}

MainWindow::~MainWindow()
{
    clearContentComponent();
    deleteCommandManager();
}

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}
