// The library's grouped writes in the real program, on the host's one connection to tavro.db: a
// write made while a transaction is open waits for it and is not taken into it; a transaction
// whose step fails, or whose statement runs past the host's limit, keeps nothing of itself and
// says what was rolled back. The failures are made by triggers on the real table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { By } from 'selenium-webdriver';
import { startReader, inPage } from './harness.js';

// More than one insert of the copy's rows (400 a statement): the trouble starts at the second one.
const TEXT = Array.from({ length: 900 }, (_, i) => `Sentence number ${i} is here.`).join(' ');

test('a transaction holds the connection alone and keeps nothing of itself when a step fails or runs past the limit', async (t) => {
  // The test's triggers make a step fail, or run long, at a chosen row.
  const run = await startReader({ env: { TAVRO_TEST_PAGE_TRIGGERS: '1' } });
  t.after(() => run.quit());
  await run.driver.manage().setTimeouts({ script: 120000 });

  const made = await inPage(
    run.driver,
    `const db = await TavroNative.Database.load('sqlite:tavro.db');
     await db.execute("CREATE TABLE slowdown (n INTEGER)");
     await db.execute("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3000) INSERT INTO slowdown SELECT n FROM c");
     await db.execute("CREATE TRIGGER refuse BEFORE INSERT ON full_text_parts WHEN NEW.book_id = 'refused' AND NEW.seq >= 400 BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
     await db.execute("CREATE TRIGGER endless BEFORE INSERT ON full_text_parts WHEN NEW.book_id = 'endless' AND NEW.seq >= 400 BEGIN SELECT count(*) FROM slowdown a, slowdown b, slowdown c; END");
     return true;`,
  );
  assert.equal(made, true, JSON.stringify(made));
  const rowsOf = (id) => inPage(run.driver, `const db = await TavroNative.Database.load('sqlite:tavro.db'); return (await db.select('SELECT count(*) AS n FROM full_text_parts WHERE book_id = ?', [args[0]]))[0].n;`, id);

  // A step that fails: nothing of the copy stays, not even its first rows.
  const refused = await inPage(run.driver, `try { await TavroFullTexts.save('refused', args[0]); return 'saved'; } catch (err) { return String(err.message || err); }`, TEXT);
  assert.equal(await rowsOf('refused'), 0, 'no row of the failed copy stays');
  assert.match(refused, /^The book's new search text was not stored: all of it was rolled back.*refused by the test/, refused);

  // A book saved while the copy's transaction is open (right after it began), and a statement of
  // the copy that runs past the host's limit.
  const outcome = await inPage(
    run.driver,
    `const log = [];
     let during = null;
     const proto = TavroNative.Database.prototype;
     const execute = proto.execute;
     proto.execute = function (query, values) {
       const answer = execute.call(this, query, values);
       if (/^BEGIN/.test(query) && !during) {
         // In a task of its own, as the user's save comes.
         during = answer.then(() => new Promise((resolve) => setTimeout(resolve, 0))).then(() =>
           libPut({ id: 'saved-meanwhile', name: 'saved-meanwhile.txt', title: 'Saved meanwhile' }).then(() => log.push('the book was reported saved'), (err) => log.push('the book was refused: ' + err)));
       }
       return answer;
     };
     let message = '';
     try {
       await TavroFullTexts.save('endless', args[0]);
       log.push('the copy was saved');
     } catch (err) {
       message = String(err.message || err);
       log.push('the copy was rolled back');
     } finally {
       proto.execute = execute;
     }
     await during;
     const record = await libGet('saved-meanwhile');
     return { log, message, stored: record ? record.title : null };`,
    TEXT,
  );
  assert.ok(!outcome.error, outcome.error);
  // The book waited for the transaction to end, so its rollback did not take it.
  assert.equal(outcome.stored, 'Saved meanwhile', JSON.stringify(outcome));
  assert.match(outcome.message, /^The book's new search text was not stored: all of it was rolled back.*ran for more than 10 s and was stopped; its whole transaction was rolled back/, outcome.message);
  assert.deepEqual(outcome.log, ['the copy was rolled back', 'the book was reported saved']);
  assert.equal(await rowsOf('endless'), 0);

  // The connection goes on as before.
  assert.equal(await inPage(run.driver, `await TavroFullTexts.save('fine', 'One sentence. Two sentences.'); return await TavroFullTexts.read('fine');`), 'One sentence. Two sentences.');
});

test('a transaction whose work waits on a library call, or on anything else, gives the connection back and says so', async (t) => {
  const run = await startReader({ env: { TAVRO_TEST_TIME_SCALE: '0.2' } });
  t.after(() => run.quit());
  await run.driver.manage().setTimeouts({ script: 120000 });
  const outcome = await inPage(
    run.driver,
    `const tell = (promise) => promise.then(() => 'stored', (err) => String(err.message || err));
     const started = performance.now();
     const inside = await tell(TavroDB.transaction(async (tx) => {
       await tx.put({ id: 'inside', name: 'inside.txt' });
       await libGet('inside');
     }));
     const insideMs = performance.now() - started;
     let wrote;
     const written = new Promise((resolve) => (wrote = resolve));
     const endless = tell(TavroDB.transaction(async (tx) => {
       await tx.put({ id: 'endless', name: 'endless.txt' });
       wrote();
       await new Promise(() => {});
     }));
     await written;
     const endlessMessage = await endless;
     // The library answers again, and neither transaction left a record.
     await libPut({ id: 'after', name: 'after.txt', title: 'After' });
     const ids = (await libGetAll()).map((r) => r.id).sort();
     return { inside, insideMs, endlessMessage, ids };`,
  );
  assert.ok(!outcome.error, outcome.error);
  assert.match(outcome.inside, /^Nothing of this transaction was stored: all of it was rolled back — A library call was made inside a transaction's work/);
  assert.ok(outcome.insideMs < 5000, `refused at once (${outcome.insideMs} ms)`);
  assert.match(outcome.endlessMessage, /^Nothing of this transaction was stored: all of it was rolled back — its work waited 1 s for something other than its own statements and was given up$/);
  assert.deepEqual(outcome.ids, ['after']);
  // The user's own look at the library works.
  await run.driver.findElement(By.id('library-btn')).click();
  await run.driver.wait(
    () => run.driver.executeScript("return [...document.querySelectorAll('#library-modal .lib-card, #library-modal .lib-row')].some((card) => card.textContent.includes('After'))"),
    30000,
    'the library window lists the book',
  );
});
