#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The Keldra Project Team
"""Writes data/quendar.txt, the bundled question file, from the statements below.

    scripts/make_quendar.py [OUTPUT]        (default: data/quendar.txt)

Each category letter has nine statements. Each statement carries a rough
desirability score (1 frank or unflattering, 2 neutral or double-edged,
3 plainly favourable), so that the two halves of a question can be matched as
about equally attractive. The script pairs statements of different traits into
90 questions and orders them by a seeded local search, so the same input always
gives the same file. What it balances:

  - the two statements of a question belong to different traits and have close
    desirability scores;
  - every category stands 4 or 5 times as choice 1 (and so 5 or 4 times as choice 2);
  - the 21 trait pairs occur in proportion to the traits' sizes, none far above it;
  - neighbouring questions share no category and no trait pair.

The output is 360 lines of statement text and category letter, then a legend for
the printed copy, all with CR LF line ends. Check the result with keldra-check.
"""

import math
import random
import sys

# Trait name, then its categories: letter, meaning, nine (score, statement).
TRAITS = [
    ("Leadership", [
        ("L", "leading a group, taking charge", [
            (2, "In a group, I often end up in charge."),
            (2, "I like to organise other people."),
            (3, "People often ask me to lead a team."),
            (2, "I enjoy being the captain of a team."),
            (1, "I like to give the orders, not take them."),
            (3, "When a group is lost, I take the lead."),
            (3, "I can get a team to work well together."),
            (2, "I enjoy chairing a meeting."),
            (2, "I like to answer for the results of my group."),
        ]),
        ("P", "persuading others, speaking up", [
            (3, "I can usually talk people round to my view."),
            (2, "I enjoy speaking in front of an audience."),
            (2, "I am good at selling an idea."),
            (1, "I like to win an argument."),
            (3, "People often take my advice."),
            (2, "I can get others to join in with my plans."),
            (2, "I speak up when I think a group is wrong."),
            (1, "I enjoy haggling for a better price."),
            (3, "I can explain my ideas clearly to others."),
        ]),
        ("I", "initiative, making decisions", [
            (2, "I make up my mind quickly."),
            (2, "I am the first to suggest what to do next."),
            (3, "I start new jobs without being asked."),
            (2, "I trust my own judgement in hard choices."),
            (2, "I like to try out my own ideas."),
            (3, "When something needs doing, I just do it."),
            (2, "I seldom wait for others to tell me what to do."),
            (3, "In an emergency, I act at once."),
            (1, "I will take a risk on a new idea."),
        ]),
    ]),
    ("Living Rhythm Control", [
        ("T", "timing, a regular daily routine", [
            (2, "I get up at the same time every day."),
            (3, "I am usually on time for appointments."),
            (2, "I plan my day before it starts."),
            (2, "I write my appointments in a diary."),
            (2, "I have my meals at regular times."),
            (2, "I finish my chores before I relax."),
            (2, "I go to bed at about the same time each night."),
            (2, "I keep to a weekly timetable."),
            (2, "I pay my bills on the day they are due."),
        ]),
        ("V", "vitality, healthy and balanced habits", [
            (3, "I make sure I get enough sleep."),
            (3, "I take some exercise most days."),
            (2, "I eat a proper breakfast."),
            (2, "I keep my work and my free time apart."),
            (2, "I take a break when I feel tired."),
            (2, "I go for a walk every day."),
            (2, "I stop work in time to rest in the evening."),
            (3, "I eat fruit and vegetables every day."),
            (1, "I rarely stay up late at night."),
        ]),
    ]),
    ("Sociality", [
        ("X", "mixing, meeting new people", [
            (3, "I enjoy meeting new people."),
            (2, "I talk easily with strangers."),
            (2, "I like going to parties."),
            (3, "I make friends quickly."),
            (1, "I like busy, noisy places."),
            (1, "I would rather go out than stay at home."),
            (1, "I start conversations on trains and buses."),
            (2, "I like to have a lot of people around me."),
            (2, "I know a lot of people in my area."),
        ]),
        ("S", "sympathy, caring for others", [
            (3, "I notice when a friend is unhappy."),
            (3, "I am a good listener."),
            (2, "I like helping people with their problems."),
            (2, "I remember my friends' birthdays."),
            (2, "I visit friends when they are ill."),
            (3, "I can see a problem from the other side."),
            (3, "People come to me when they need help."),
            (2, "I share what I have with my friends."),
            (2, "I am kind to people I hardly know."),
        ]),
        ("B", "belonging, being part of a group", [
            (2, "I like being a member of a club."),
            (2, "I prefer working in a team to working alone."),
            (2, "I enjoy doing things with my family."),
            (2, "I take part in local events."),
            (2, "I like to play team sports."),
            (2, "I feel at home in a large group."),
            (2, "I keep in touch with old school friends."),
            (1, "I join in with group games."),
            (3, "I enjoy working with others on a project."),
        ]),
        ("O", "openness, showing oneself to others", [
            (1, "I talk freely about my feelings."),
            (2, "I tell my friends about my plans."),
            (2, "I ask for help when I need it."),
            (1, "I laugh out loud in company."),
            (2, "I let people know when I am pleased."),
            (1, "I am happy to talk about myself."),
            (2, "I enjoy telling stories to my friends."),
            (2, "I share my worries with people I trust."),
            (1, "I show my feelings openly."),
        ]),
    ]),
    ("Adaptibilty to Work", [
        ("C", "coping with change at work", [
            (3, "I settle in quickly at a new job."),
            (1, "I like it when my work changes often."),
            (2, "I can work well in a new place."),
            (2, "I am happy to learn a new way of working."),
            (3, "I stay calm when plans change suddenly."),
            (2, "I soon get used to new people at work."),
            (1, "I enjoy moving to a new team."),
            (2, "I welcome new machines and tools at work."),
            (2, "I can switch from one task to another easily."),
        ]),
        ("D", "demands, working under pressure", [
            (3, "I work well under pressure."),
            (2, "I meet deadlines even when work piles up."),
            (2, "I can do several jobs at once."),
            (3, "I keep a clear head when work gets busy."),
            (2, "I handle a difficult customer well."),
            (1, "I can do good work in a noisy office."),
            (2, "I cope well when a job is harder than I expected."),
            (1, "I can do a rushed job without worry."),
            (2, "I can work with people I dislike."),
        ]),
        ("R", "resourcefulness, solving problems at work", [
            (3, "I learn new skills quickly."),
            (3, "I can find a way round most problems at work."),
            (2, "I can make do with the tools I have."),
            (2, "I learn from my mistakes at work."),
            (2, "I can work out how a new machine works."),
            (2, "When I am stuck, I know where to find help."),
            (1, "I find new uses for old things."),
            (2, "I can do a job I have never done before."),
            (2, "I can fix things myself."),
        ]),
    ]),
    ("Temper Control", [
        ("K", "flaring up, outbursts of anger", [
            (1, "When I am angry, I raise my voice."),
            (1, "I lose my temper when things go wrong."),
            (1, "I have been known to slam a door."),
            (1, "I snap at people when I am tired."),
            (1, "In a quarrel, I say things I later regret."),
            (1, "I flare up quickly, but I calm down fast."),
            (1, "When someone is rude to me, I am rude back."),
            (1, "I swear out loud when I hurt myself."),
            (1, "My friends say I have a short fuse."),
        ]),
        ("E", "edginess, irritation and grudges", [
            (1, "Little noises, like a tapping pen, annoy me."),
            (1, "I stay cross for hours after a quarrel."),
            (1, "It annoys me when people disagree with me."),
            (1, "I find it hard to forget an insult."),
            (1, "Criticism of my work makes me angry."),
            (1, "I get upset when people ignore what I say."),
            (1, "Untidy people get on my nerves."),
            (1, "I am grumpy first thing in the morning."),
            (1, "A bad day at work puts me in a bad mood."),
        ]),
        ("Z", "zero patience, impatience with delay", [
            (1, "Waiting in a queue makes me irritable."),
            (1, "Slow drivers make me angry."),
            (1, "I get cross when people are late."),
            (1, "Long meetings make me restless and annoyed."),
            (1, "A machine that breaks down makes me lose my temper."),
            (1, "I lose patience with people who talk slowly."),
            (1, "Slow service in a shop makes me angry."),
            (1, "I get annoyed when my computer is slow."),
            (1, "Being kept on hold on the phone makes me cross."),
        ]),
    ]),
    ("Obedience", [
        ("F", "following rules and laws", [
            (2, "I keep to the speed limit."),
            (3, "I follow the rules even when no one is looking."),
            (2, "I read the instructions before I start."),
            (2, "I stick to the rules when I play a game."),
            (3, "I return things I borrow on time."),
            (1, "I wait for the green light to cross the road."),
            (2, "I fill in forms exactly as asked."),
            (1, "I keep off the grass when a sign says so."),
            (3, "I pay my fare even when no one checks."),
        ]),
        ("W", "willingness to take instructions", [
            (1, "I do what my boss asks without argument."),
            (2, "I follow my parents' advice."),
            (2, "I accept the decisions of the people in charge."),
            (2, "I do a task the way I was told to do it."),
            (2, "I respect the wishes of older people."),
            (1, "I seldom question an order."),
            (2, "I follow a doctor's advice exactly."),
            (2, "I carry out instructions carefully."),
            (2, "I keep to the plan my team leader made."),
        ]),
    ]),
    ("Hard-working", [
        ("N", "never giving up, persistence", [
            (3, "I finish what I start."),
            (3, "I keep trying when a task is difficult."),
            (2, "I keep going when others give up."),
            (2, "I work on a problem until it is solved."),
            (2, "I practise a skill until I get it right."),
            (2, "I stick with a hard job to the end."),
            (2, "Failure makes me try harder."),
            (2, "I complete my work even when I am tired."),
            (1, "I keep at a boring task until it is done."),
        ]),
        ("G", "giving effort, doing more than asked", [
            (3, "I work hard at whatever I do."),
            (2, "I often do more than I am asked to."),
            (1, "I am willing to work late to finish a job."),
            (2, "I put my best effort into small tasks too."),
            (2, "I seldom waste time at work."),
            (2, "I take on extra work when others are busy."),
            (1, "I would rather be busy than idle."),
            (2, "I check my work carefully before I hand it in."),
            (2, "I give my full attention to my work."),
        ]),
        ("A", "ambition, wanting to achieve", [
            (2, "I set myself high goals."),
            (1, "I want to be the best at my job."),
            (1, "I work hard to get a promotion."),
            (2, "I look for ways to do better."),
            (2, "I study in my free time to get ahead."),
            (2, "I like to measure my progress."),
            (1, "I aim to be top of my class or team."),
            (2, "I want to achieve something important."),
            (2, "I plan how to reach my goals."),
        ]),
    ]),
]

LEGEND = """\
==============================================================================
                   THE QUESTION FILE OF A KELDRA TEST PROGRAM
==============================================================================

The program reads only the 360 lines above: the text of a statement, then its
category letter, for 180 statements. Statements 1 and 2 make question 1,
statements 3 and 4 question 2, and so on up to question 90. Each answer adds
one to the category of the statement chosen. Nothing below is read.

THE SEVEN TRAITS AND THEIR CATEGORIES

{categories}
Temper Control is counted the other way round: its statements tell of losing
one's temper, so a high total in K, E and Z is the one that is " Not Good!".

HOW THE REPORT IS WORKED OUT

Every category has 9 statements, so 9 is its ideal count: the count it gets
when all of its statements are chosen. A trait's maximum is 9 for each of its
categories: 27 for Leadership, Adaptibilty to Work, Temper Control and
Hard-working, 18 for Living Rhythm Control and Obedience, 36 for Sociality.

The ROUGH REPORT adds the counts of a trait's categories into its total and
shows the percentage total * 100 / maximum, cut to a whole number (14 of 27
gives 51%, not 52%). The verdict is " Good!", with " Not" in front of it:
  - for six traits, when the total is below half the maximum, that is below
    14 of 27, below 9 of 18 or below 18 of 36;
  - for Temper Control, when the total is above 13 of 27.

The DETAIL REPORT lists the count of every category, with the ideal count 9
under each.
Since every question takes one statement and leaves the other, nobody can
reach 100% in all seven traits.
"""


def build_statements():
    """The 180 statements as (category, trait index, score, text)."""
    statements = []
    for trait_index, (_, categories) in enumerate(TRAITS):
        for letter, _, texts in categories:
            assert len(texts) == 9, letter
            for score, text in texts:
                assert len(text) <= 52, text
                statements.append((letter, trait_index, score, text))
    assert len(statements) == 180
    assert len({s[3].lower() for s in statements}) == 180, "repeated statement"
    return statements


def trait_pair_targets(sizes):
    """Expected number of questions for every trait pair: m[a][b] = x[a] * x[b]
    with the row sums equal to the traits' sizes, found by fixed-point iteration."""
    x = [math.sqrt(n) for n in sizes]
    for _ in range(2000):
        total = sum(x)
        x = [0.5 * x[a] + 0.5 * sizes[a] / (total - x[a]) for a in range(len(x))]
    return [[0.0 if a == b else x[a] * x[b] for b in range(len(x))] for a in range(len(x))]


def cost(order, statements, targets):
    """How far an order of the 180 statements (pairs 2q-2, 2q-1) is from balanced."""
    penalty = 0.0
    pair_counts = {}
    first_counts = {}
    category_pairs = {}
    previous = None
    for q in range(90):
        one, two = statements[order[2 * q]], statements[order[2 * q + 1]]
        if one[1] == two[1]:
            penalty += 1000
        penalty += 20 * (one[2] - two[2]) ** 2
        traits = tuple(sorted((one[1], two[1])))
        pair_counts[traits] = pair_counts.get(traits, 0) + 1
        first_counts[one[0]] = first_counts.get(one[0], 0) + 1
        letters = tuple(sorted((one[0], two[0])))
        category_pairs[letters] = category_pairs.get(letters, 0) + 1
        current = (traits, {one[0], two[0]})
        if previous is not None:
            if previous[0] == traits:
                penalty += 20
            if previous[1] & current[1]:
                penalty += 20
        previous = current
    for a in range(7):
        for b in range(a + 1, 7):
            penalty += 6 * (pair_counts.get((a, b), 0) - targets[a][b]) ** 2
    for letter in {s[0] for s in statements}:
        if first_counts.get(letter, 0) not in (4, 5):
            penalty += 200
    penalty += sum(30 * (n - 1) ** 2 for n in category_pairs.values() if n > 1)
    return penalty


def balance(statements, seed=1991, steps=300000):
    """Simulated annealing over swaps of two statements."""
    sizes = [sum(1 for s in statements if s[1] == t) for t in range(7)]
    targets = trait_pair_targets(sizes)
    rng = random.Random(seed)
    order = list(range(180))
    rng.shuffle(order)
    current = cost(order, statements, targets)
    best, best_order = current, order[:]
    for step in range(steps):
        temperature = 50.0 * (1 - step / steps) + 0.01
        i, j = rng.randrange(180), rng.randrange(180)
        if i // 2 == j // 2:
            continue
        order[i], order[j] = order[j], order[i]
        candidate = cost(order, statements, targets)
        if candidate <= current or rng.random() < math.exp((current - candidate) / temperature):
            current = candidate
            if current < best:
                best, best_order = current, order[:]
        else:
            order[i], order[j] = order[j], order[i]
    return best_order, best


def legend_categories():
    lines = []
    for name, categories in TRAITS:
        letters = " ".join(letter for letter, _, _ in categories)
        lines.append(f"{name} ({letters})")
        for letter, meaning, _ in categories:
            lines.append(f"  {letter}  {meaning}")
        lines.append("")
    return "\n".join(lines)


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else "data/quendar.txt"
    statements = build_statements()
    order, penalty = balance(statements)
    lines = []
    for index in order:
        letter, _, _, text = statements[index]
        lines += [text, letter]
    lines += LEGEND.format(categories=legend_categories()).split("\n")
    while lines[-1] == "":
        lines.pop()
    data = "".join(line + "\r\n" for line in lines).encode("ascii")
    with open(output, "wb") as f:
        f.write(data)
    print(f"{output}: {len(lines)} lines, balance penalty {penalty:.1f}", file=sys.stderr)


if __name__ == "__main__":
    main()
