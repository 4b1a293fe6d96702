"""Documents that survive: saving into a format that cannot hold some of the document asks first."""

import os
import time

from harness import check, wait_for
from scenarios import scenario


def message_texts(ctx, app, dlg):
    return [n.name or "" for n in app.find_all(role=ctx.pa.ROLE_LABEL, root=dlg, showing=True)]


@scenario("save_as_xml_asks_what_it_drops", seconds=90)
def save_as_xml_asks_what_it_drops(ctx):
    """File > Save As into "XML format for ZemAuthor" names what the format will not keep (the sample's highlight,
    note and attachment); No writes nothing, Yes writes the file."""
    doc = ctx.sample_copy("toxml")
    app = ctx.start(doc)
    app.activate()
    ctx.wait_view(app)
    # The dialog offers the document's own name in the folder it lies in, with the extension of the type.
    target = os.path.splitext(doc)[0] + ".xml"
    expected = "XML format for ZemAuthor (*.xml) will not keep 1 highlight, 1 note and 1 attachment. Save anyway?"
    for answer in ("No", "Yes"):
        app.menu("File", "Save As...")
        chooser = ctx.dialog(app, "the Save As dialog")
        time.sleep(0.3)
        # The format is the dialog's type box: "XML format for ZemAuthor (*.xml)", its fifth entry.
        types = app.find("the Save As dialog's type box", role=ctx.pa.ROLE_COMBO_BOX, root=chooser,
                         name=lambda n: (n or "").startswith("Formatted for"))
        app.click_node(types, "the type box")
        time.sleep(0.3)
        entry = app.find("the XML entry of the type box", role=ctx.pa.ROLE_LIST_ITEM,
                         name=lambda n: (n or "").startswith("XML format"))
        app.click_node(entry, "the XML entry")
        time.sleep(0.3)
        ctx.session.key("Return")
        time.sleep(0.5)
        dlg = ctx.dialog(app, "the question what the XML format will not keep")
        texts = wait_for("the question's text", lambda: [t for t in message_texts(ctx, app, dlg) if "will not keep" in t],
                         timeout=10)
        check(texts[0].strip() == expected, f"the question reads {texts[0]!r}")
        button = app.find(f"the {answer} button", role=ctx.pa.ROLE_PUSH_BUTTON, root=dlg,
                          name=lambda n, a=answer: (n or "").replace("&", "") == a)
        app.click_node(button, f"the {answer} button")
        ctx.no_dialog(app)
        if answer == "No":
            time.sleep(1)
            check(not os.path.exists(target), "answered No, the XML file was written all the same")
        else:
            wait_for(f"the saved document {target}",
                     lambda: os.path.exists(target) and os.path.getsize(target) > 0, timeout=15)
    app.check_well()
