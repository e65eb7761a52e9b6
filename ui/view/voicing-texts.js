// The names of the voicing types in the four interface languages, as the voicing type selector
// and the inversion line show them; `allTypes` is the entry that takes every type together.

const table = (texts) => Object.freeze(texts);

export const VOICING_TEXTS = Object.freeze({
  en: table({
    close: 'Close',
    shell: 'Shell',
    rootlessA: 'Rootless A',
    rootlessB: 'Rootless B',
    drop2: 'Drop 2',
    twoHanded: 'Two-handed',
    allTypes: 'All voicing types',
  }),
  ko: table({
    close: '클로즈',
    shell: '셸',
    rootlessA: '루트리스 A',
    rootlessB: '루트리스 B',
    drop2: '드롭 2',
    twoHanded: '양손',
    allTypes: '모든 보이싱',
  }),
  ja: table({
    close: 'クローズ',
    shell: 'シェル',
    rootlessA: 'ルートレス A',
    rootlessB: 'ルートレス B',
    drop2: 'ドロップ 2',
    twoHanded: '両手',
    allTypes: 'すべてのボイシング',
  }),
  zh: table({
    close: '密集',
    shell: '骨架',
    rootlessA: '无根 A',
    rootlessB: '无根 B',
    drop2: 'Drop 2',
    twoHanded: '双手',
    allTypes: '全部配置',
  }),
});
