// The reader's EPUB view as the tests of built books look at it: the frame that shows the section,
// whether all the section asked for has come, and the toolbar's page turn.
import { By } from 'selenium-webdriver';

// Page script: the frame the section is shown in.
export const FRAME = "document.querySelector('#epub-container iframe')";

// Waits until every subresource of the shown section has settled: the document's load is done, its
// fonts are settled (stylesheets with them), and each image has finished (loaded or failed).
export async function sectionSettled(driver) {
  await driver.wait(
    () =>
      driver.executeScript(`const doc = ${FRAME}?.contentDocument;
        return !!doc && doc.readyState === 'complete' && doc.fonts.status === 'loaded'
          && [...doc.images].every((img) => img.complete);`),
    20000,
    'the section settled',
  );
}

// Clicks the toolbar's next-page button.
export async function clickNext(driver) {
  await driver.findElement(By.css('button[aria-label="Next page"]')).click();
}
