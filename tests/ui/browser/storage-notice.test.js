import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { LANGS } from '../../../ui/view/languages.js';
import { setUpBrowser } from './harness.js';

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

// Init script: a stand-in for the host's bridge object that answers the settings check with
// `answer` and records the names it was called with.
function fakeHost(answer) {
  window.hostCalls = [];
  window.keyvaneHost = Object.freeze({
    call: (name) => {
      window.hostCalls.push(name);
      return name === 'settings_storage_problem'
        ? Promise.resolve(answer)
        : Promise.reject(`Command ${name} not found`);
    },
    subscribe: () => Promise.resolve(() => Promise.resolve(null)),
  });
}

const notice = (page) =>
  page.$eval('#storageNotice', (element) => ({
    hidden: element.hidden,
    shown: element.offsetHeight > 0,
    text: element.textContent,
    lastInSidebar: element === document.getElementById('sidebar').lastElementChild,
  }));

test('a host that cannot save settings gets one quiet line, in the chosen language', async () => {
  const reason = '/home/pianist/.local/share/app.keyvane.desktop: Read-only file system';
  const page = await env.open({ initScript: fakeHost, initArg: reason });
  await page.waitForSelector('#storageNotice:not([hidden])');
  assert.deepEqual(await notice(page), {
    hidden: false,
    shown: true,
    text: `Settings can't be saved: ${reason}`,
    lastInSidebar: true,
  });
  const expected = {
    ko: `설정을 저장할 수 없습니다: ${reason}`,
    ja: `設定を保存できません：${reason}`,
    zh: `无法保存设置：${reason}`,
    en: `Settings can't be saved: ${reason}`,
  };
  for (const [lang, text] of Object.entries(expected)) {
    await page.selectOption('#langSelect', lang);
    assert.equal((await notice(page)).text, text, lang);
    assert.equal(LANGS[lang].settingsNotSaved.replace('{reason}', reason), text, lang);
  }
  // Asked once; changing the language asks again for nothing.
  const settingsChecks = await page.evaluate(() =>
    window.hostCalls.filter((name) => name === 'settings_storage_problem'),
  );
  assert.deepEqual(settingsChecks, ['settings_storage_problem']);
  assert.deepEqual(page.consoleErrors, []);
});

test('no line when the host can save settings, nor outside the host', async () => {
  const hosted = await env.open({ initScript: fakeHost, initArg: null });
  await hosted.waitForFunction(() => window.hostCalls.includes('settings_storage_problem'));
  await hosted.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
  assert.deepEqual(await notice(hosted), {
    hidden: true,
    shown: false,
    text: '',
    lastInSidebar: true,
  });

  const plain = await env.open();
  assert.equal((await notice(plain)).shown, false);
});
