#pragma once
// The word processor of the desktop behind the automation members: what is typed
// collects into OpenDocument text documents, which are written out and opened
// with the desktop's application for them when the export lets go of the
// application (Publish). No toolkit here.

#include "report/WordAutomation.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Typing with no document open is an error of the automation object.
class WordAutomationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The character format of a typed run.
struct OdfRunFormat {
    int size = 12;                  // points
    bool bold = false;
    std::optional<int32_t> color;   // BGR; none = automatic
    bool underline = false;
    bool operator==(const OdfRunFormat&) const = default;
};

struct OdfRun {
    std::string text;  // UTF-8, no paragraph breaks
    OdfRunFormat format;
    bool operator==(const OdfRun&) const = default;
};

struct OdfParagraph {
    std::vector<OdfRun> runs;
    bool operator==(const OdfParagraph&) const = default;
};

struct OdfTextDocument {
    std::vector<OdfParagraph> paragraphs;  // at least one
    OdfTextDocument() : paragraphs(1) {}
    bool operator==(const OdfTextDocument&) const = default;
};

// The parts of an .odt package.
std::string OdfContentXml(const OdfTextDocument& doc);
std::string OdfStylesXml();
std::string OdfManifestXml();
// The whole package: a zip with "mimetype" first and nothing compressed.
std::string OdfPackage(const OdfTextDocument& doc);

class TOdfWordApplication : public TWordApplication {
public:
    // Writes a document out as a file and returns its path; throws on failure.
    using FileMaker = std::function<std::string(const std::string& package)>;
    // Opens a written file; false when no application could take it.
    using Opener = std::function<bool(const std::string& path)>;

    TOdfWordApplication(FileMaker make, Opener open);

    void Visible(bool on) override { visible_ = on; }
    TWordDocuments& Documents() override { return documents_; }
    TWordSelection& Selection() override { return selection_; }

    bool IsVisible() const { return visible_; }
    const std::vector<OdfTextDocument>& Docs() const { return docs_; }

    // When visible, writes every document and opens it. False when a document
    // could not be written or opened. The file of a document that no
    // application took stays for the user, and Unopened names it.
    bool Publish();
    const std::vector<std::string>& Unopened() const { return unopened_; }

private:
    class Font : public TWordFont {
    public:
        void Size(int points) override { format.size = points; }
        void Bold(int value) override { format.bold = value != 0; }
        void Color(int32_t bgr) override { format.color = bgr; }
        void Underline(int value) override { format.underline = value != 0; }
        OdfRunFormat format;
    };
    class Selection_ : public TWordSelection {
    public:
        explicit Selection_(TOdfWordApplication& app) : app_(app) {}
        TWordFont& Font() override { return font_; }
        void TypeText(std::string_view text) override;

    private:
        TOdfWordApplication& app_;
        class Font font_;
    };
    class Documents_ : public TWordDocuments {
    public:
        explicit Documents_(TOdfWordApplication& app) : app_(app) {}
        void Add() override { app_.docs_.emplace_back(); }

    private:
        TOdfWordApplication& app_;
    };

    FileMaker make_;
    Opener open_;
    bool visible_ = false;
    std::vector<OdfTextDocument> docs_;
    std::vector<std::string> unopened_;
    Documents_ documents_{*this};
    Selection_ selection_{*this};
};
